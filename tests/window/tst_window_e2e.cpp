// The main window against the fake receiver on a namespaced network: the
// receiver shows up in the list, a click on its Connect button greets it
// (bytes checked at the receiver) and walks the pages to the connected one;
// a receiver that wants a PIN shows the PIN page; a receiver that goes quiet
// leaves the list; the network-lost page comes and goes with the link.
// Screenshots of each page go to <build>/screenshots.
#include "app/settings.h"
#include "app/startup.h"
#include "link/fake_receiver_process.h"
#include "ui/main/devitem.h"
#include "ui/main/ui_devitem.h"
#include "window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QProcess>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

devItem* firstRow(Halvu_MainWindow& w)
{
    return w.form()->listWidget_deviceList->rowWidget(0);
}
}  // namespace

class TestWindowE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs, peerIp, hostIf;

private slots:
    void initTestCase()
    {
        peerIp = env("LUMIVEX_IP_PEER");
        hostIf = env("LUMIVEX_IF_HOST");
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
    }

    void pickConnectDisconnectAndForget()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Room 7", "--features", "0"}, peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();

        // One discovery round: the first probes go out at once.
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 1, 4500);
        QCOMPARE(firstRow(w)->form()->label_name->text(), QStringLiteral("Room 7"));
        QCOMPARE(firstRow(w)->form()->label_ip->text(), peerIp);
        // The test's cable is a wired network: named so, with a cable picture.
        QTRY_COMPARE_WITH_TIMEOUT(ui->label_dek_4->text(), QStringLiteral("Wired network"), 4000);
        QVERIFY(ui->label_wifi_3->styleSheet().contains(QStringLiteral("wired.png")));
        QVERIFY(layoutProblems(ui->page_deviceList).isEmpty());
        screenshot(w, QStringLiteral("e2e-1-list"));

        QList<int> pages;
        connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [&](int page) {
            pages << page;
            if (page == PAGE_ALREADY_CONNECTED)
                screenshot(w, QStringLiteral("e2e-3-already-connected"));
        });
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QVERIFY(ui->widget_loading->isVisible());
        screenshot(w, QStringLiteral("e2e-2-connecting"));
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QCOMPARE(pages, (QList<int>{PAGE_PIN, PAGE_ALREADY_CONNECTED, PAGE_CONNECTED}));
        QCOMPARE(ui->label_connect_device_2->text(), QStringLiteral("Room 7"));
        QCOMPARE(w.connectedIp(), peerIp);
        QVERIFY(layoutProblems(ui->page_4).isEmpty());
        screenshot(w, QStringLiteral("e2e-4-connected"));

        // At the receiver: the password query with the greeting, then the
        // greeting with the version report.
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).size() >= 2, 5000);
        const QList<QByteArray> seen = commandConnections(peer);
        QVERIFY2(seen.contains(QByteArray("GETPASSWORDCONFIG\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n")),
                 seen.first().constData());
        QVERIFY(seen.contains(QByteArray("reportVer\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n")));

        // Disconnect: back to the list, and the farewell arrives.
        QTest::mouseClick(ui->btn_disconnect_small, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).contains(QByteArray("sayByebye\r\nOffice-PC\r\n2\r\n\r\n")), 5000);

        // The receiver goes quiet: it leaves the list at the second re-check
        // at the latest (9 to 18 seconds), and the searching page shows.
        peer.stop();
        QElapsedTimer quiet;
        quiet.start();
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 0, 20000);
        QVERIFY(quiet.elapsed() <= 19000);
        QCOMPARE(ui->stackedWidget_deviceList->currentIndex(), 1);
        screenshot(w, QStringLiteral("e2e-5-searching"));
    }

    void receiverWithPinShowsPinPage()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Secure Room", "--password"}, peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ui->lineEdit_01->isVisible(), 6000);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QVERIFY(ui->widget_loading->isHidden());
        QVERIFY(ui->lineEdit_01->isEnabled());
        QCOMPARE(ui->label_connect_msg->text(), QStringLiteral("Enter the PIN shown on the receiver"));
        QVERIFY(layoutProblems(ui->page_2).isEmpty());
        screenshot(w, QStringLiteral("e2e-6-pin"));
        // Only the password query went out: no greeting before the PIN.
        QTRY_VERIFY_WITH_TIMEOUT(!commandConnections(peer).isEmpty(), 3000);
        for (const QByteArray& c : commandConnections(peer))
            QVERIFY2(!c.contains("sayHello"), c.constData());
    }

    void moderatorReceiverShowsItsButtons()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Board Room", "--features", "10000"}, peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        // Shown, but usable only once the moderator service grants them.
        QVERIFY(ui->btn_controlPanel->isVisible());
        QVERIFY(!ui->btn_controlPanel->isEnabled());
        QVERIFY(ui->btn_exclusive->isVisible());
        screenshot(w, QStringLiteral("e2e-8-connected-moderator"));
        // The list may drop the receiver's row meanwhile; the window keeps
        // its own copy of the record.
        QTest::mouseClick(ui->pushButton_refresh, Qt::LeftButton);
        QCOMPARE(w.connectedDevice().sn, QStringLiteral("10000"));
        QTest::mouseClick(ui->btn_disconnect_small, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QVERIFY(ui->btn_controlPanel->isHidden());
    }

    void networkLostPageFollowsTheLink()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(3500);  // first check: network up, list stays
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));

        QVERIFY(run({"link", "set", "dev", hostIf, "down"}));
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_NETWORK_LOST), 7000);
        QVERIFY(layoutProblems(w.form()->page_5).isEmpty());
        screenshot(w, QStringLiteral("e2e-7-network-lost"));

        QVERIFY(run({"link", "set", "dev", hostIf, "up"}));
        run({"route", "replace", "default", "dev", hostIf});
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_DEVICE_LIST), 8000);
    }
};

QTEST_MAIN(TestWindowE2E)
#include "tst_window_e2e.moc"
