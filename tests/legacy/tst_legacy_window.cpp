// The older main window in a test host, against the fake receiver in the
// test namespaces: the table fills from discovery and merges rounds, the
// mirror button casts and the receiver decodes the frames, STOP_MIRROR then
// a drop does not reconnect, and a sleep or lock notice from a fake logind
// on a private bus stops the cast. Screenshots of the three pages.
#include "app/settings.h"
#include "app/startup.h"
#include "legacy/device_tableview.h"
#include "legacy/ipctrl.h"
#include "legacy/mainwindow.h"
#include "legacy/ui_mainwindow.h"
#include "link/fake_receiver_process.h"
#include "legacy/loopback_peer.h"
#include "legacy/webserver.h"
#include "ui/main/connectingdialog.h"
#include "ui/windows/desktop_preview.h"
#include "window/end_to_end_setup.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {
// The short wait runs the event loop, so pending layout and painting are done before the window is
// grabbed.
void shot(QWidget& w, const QString& name)
{
    QTest::qWait(100);
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
}  // namespace

// The translator, private bus, temporary folder and pattern window last for the whole run. Each
// test builds its own window, and its own peer where it needs one, so no cast or table row carries
// over.
class TestLegacyWindow : public QObject {
    Q_OBJECT
    QTranslator english;
    // The network namespace the fake receiver runs in. An empty name would start it in this
    // namespace instead, so initTestCase stops on one.
    QString peerNs;
    QTemporaryDir tmp;
    QProcess bus;
    // Used twice: as the system bus address for the code under test and by the connection that
    // sends the logind signals.
    QString busAddress;
    QWidget pattern;

    // Every receiver saves its frame to the same path, so a test that checks the file has to
    // remove an earlier one first. Extra options go last.
    QStringList peerArgs(const QStringList& extra = {}) const
    {
        return QStringList{"--name", "Room 9", "--features", "0", "--save-frame", tmp.path() + "/frame.png"} + extra;
    }

    // Waits until discovery has put exactly one receiver in the table. Page 1 of the stack is the
    // table; page 0 is shown while searching and page 2 takes a typed address.
    void fillTable(MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->tableView->deviceCount(), 1, 8000);
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 1);
    }

    void startCast(MainWindow& w, FakeReceiverProcess& peer)
    {
        w.form()->tableView->selectRow(0);
        QTest::mouseClick(w.form()->mirrorButton, Qt::LeftButton);
        // State and button text change on the click itself, before the receiver has answered. The
        // two waits below cover the session that follows.
        QVERIFY(w.isMirroring());
        QCOMPARE(w.form()->mirrorButton->text(), QStringLiteral("Stop Sharing"));
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        // The window minimises itself during a cast, so a test that clicks in it again calls
        // showNormal() first.
        QTRY_VERIFY_WITH_TIMEOUT(w.isMinimized(), 10000);
    }

    // A logind stand-in: a second connection to the private bus that owns
    // the name and sends the signal.
    void sendLogindSignal(const QString& path, const QString& iface, const QString& name, const QVariantList& args)
    {
        // Qt keeps this connection under its name, so the second data row gets the same one back
        // instead of opening another.
        QDBusConnection fake = QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-logind"));
        QVERIFY(fake.isConnected());
        // A listener that names login1 as the sender receives signals only from that name's owner,
        // so the name is claimed before sending.
        fake.registerService(QStringLiteral("org.freedesktop.login1"));
        QDBusMessage m = QDBusMessage::createSignal(path, iface, name);
        m.setArguments(args);
        QVERIFY(fake.send(m));
    }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        // A private bus stands in for the system bus before anything uses it.
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted(3000));
        // The daemon prints its address once it is listening, so this line also tells that the bus
        // can be used.
        QTRY_VERIFY(bus.canReadLine());
        // The line ends in a newline, which would otherwise become part of the address.
        busAddress = QString::fromLatin1(bus.readLine()).trimmed();
        // Qt opens its system bus connection once and keeps it, so the variable has to be set
        // before the first window is made.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.toLatin1());
        // A colourful window over the whole primary screen gives the cast something other than a
        // blank desktop to capture.
        pattern.setGeometry(QGuiApplication::primaryScreen()->geometry());
        pattern.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #ff8800,stop:1 #0044cc);"));
        pattern.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pattern));
    }

    void cleanupTestCase()
    {
        bus.kill();
        // Waiting after the kill lets the process end before its QProcess is destroyed.
        bus.waitForFinished(2000);
    }

    void pagesAndSwitches()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), MainWindow::sizeForScreenWidth(QGuiApplication::primaryScreen()->geometry().width()));
        // The window is not a fixed share of the screen: 1920 gives 480, a quarter, while 1280
        // gives 400 and not 320. Both sizes keep the ratio 5:4.
        QCOMPARE(MainWindow::sizeForScreenWidth(1920), QSize(480, 384));
        QCOMPARE(MainWindow::sizeForScreenWidth(1280), QSize(400, 320));
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 0);
        QVERIFY(w.form()->openFileButton->isHidden());
        // The exact port is compared, so no other program may hold 8989 while this runs.
        QCOMPARE(w.webServerPort(), quint16(8989));
        shot(w, QStringLiteral("legacy_window_searching"));

        QTest::mouseClick(w.form()->btn_switch, Qt::LeftButton);
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 2);
        QCOMPARE(w.form()->btn_switch->text(), QStringLiteral("Back"));
        // With nothing typed, the address reads as the word NULL, not as an empty string.
        QCOMPARE(w.form()->frame_ip->text(), QStringLiteral("NULL"));
        shot(w, QStringLiteral("legacy_window_address"));
        // An empty pass while the address page shows changes no page.
        w.notifyResults(new QList<desktop_device>);
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 2);
        QTest::mouseClick(w.form()->btn_switch, Qt::LeftButton);
        // Back leads to the searching page because the table is still empty.
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 0);

        // The sound switch flips the stored value on each change.
        const int sound = readSoundEnable();
        w.form()->cbvoice->toggle();
        // The starting value is read first, so either setting works: 1 becomes 0 and then 1 again.
        // The second toggle also leaves the stored setting as it was found.
        QCOMPARE(readSoundEnable(), sound == 0 ? 1 : 0);
        w.form()->cbvoice->toggle();
        QCOMPARE(readSoundEnable(), sound);

        // Tray clicks: a single click hides, a double click on a visible window does nothing.
        w.systemTrayIconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(w.isVisible());
        w.systemTrayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(w.isHidden());
        // The same single click shows a hidden window, so Trigger works as a toggle.
        w.systemTrayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(w.isVisible());
    }

    void tableFromDiscoveryAndCast()
    {
        FakeReceiverProcess peer;
        // start() returns only after the receiver has said it is ready, so it can already be
        // discovered when the window opens.
        QVERIFY2(peer.start(peerArgs(), peerNs), qPrintable(peer.failure()));
        MainWindow w;
        fillTable(w);
        // Several rounds later still one row.
        QTest::qWait(2500);
        QCOMPARE(w.form()->tableView->deviceCount(), 1);
        // The name comes from the receiver's --name option, so it has travelled through discovery
        // into the cell.
        QCOMPARE(w.form()->tableView->model()->index(0, 0).data().toString(), QStringLiteral("Room 9"));
        shot(w, QStringLiteral("legacy_window_receivers"));

        startCast(w, peer);
        const QString framePath = tmp.path() + "/frame.png";
        // A frame may have been saved already. Removing it means that the file seen next was
        // written from a frame decoded after this point.
        QFile::remove(framePath);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(framePath), 10000);
        QVERIFY(!QImage(framePath).isNull());

        // A second click within a second is ignored; later it stops.
        w.showNormal();
        // 1100 ms is just over the second in which a repeated click is ignored, so this click
        // counts.
        QTest::qWait(1100);
        QTest::mouseClick(w.form()->mirrorButton, Qt::LeftButton);
        QVERIFY(!w.isMirroring());
        QCOMPARE(w.form()->mirrorButton->text(), QStringLiteral("Start"));
        // The window stops at once, but the teardown has to reach another process, so it is waited
        // for.
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }

    void stopMirrorThenDropDoesNotReconnect()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--stop-mirror", "2500"}), peerNs), qPrintable(peer.failure()));
        MainWindow w;
        fillTable(w);
        startCast(w, peer);
        // The order matters: the receiver must have sent STOP_MIRROR before it is stopped,
        // otherwise this would test a plain lost connection.
        QVERIFY(peer.waitFor(QStringLiteral("state-sent STOP_MIRROR"), 8000) >= 0);
        peer.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMirroring(), 8000);
        // A reconnect would need a moment to begin. Without this pause the checks below could pass
        // before one had a chance to show.
        QTest::qWait(1500);
        QVERIFY(!w.isMirroring());
        QVERIFY(!w.connectingDialog()->isReconnecting());
        QVERIFY(!w.connectingDialog()->isVisible());
        QCOMPARE(w.form()->mirrorButton->text(), QStringLiteral("Start"));
    }

    // The address page: the typed address is asked for its password and
    // features on port 8121, then cast to.
    void castToATypedAddress()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs(), peerNs), qPrintable(peer.failure()));
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->btn_switch, Qt::LeftButton);
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 2);
        const QStringList parts = qEnvironmentVariable("LUMIVEX_IP_PEER").split(QLatin1Char('.'));
        // Checked before the loop because at() requires a valid index. An unset variable splits
        // into one empty part, so the test ends here with size 1.
        QCOMPARE(parts.size(), 4);
        for (int i = 0; i < 4; ++i)
            w.form()->frame_ip->field(i)->setText(parts.at(i));
        QTest::mouseClick(w.form()->mirrorButton, Qt::LeftButton);
        QVERIFY(w.isMirroring());
        QVERIFY(w.form()->label_tip->text().contains(qEnvironmentVariable("LUMIVEX_IP_PEER")));
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        // Leaving the page stops the cast.
        QTest::mouseClick(w.form()->btn_switch, Qt::LeftButton);
        // Leaving the page stops the cast before the click returns; the receiver's teardown line
        // follows later.
        QVERIFY(!w.isMirroring());
        QCOMPARE(w.form()->stackedWidget_2->currentIndex(), 0);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }

    // A preview of a typed address hides this window while it runs and
    // shows it again when it stops.
    void previewOfATypedAddressHidesTheWindow()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--screencap", "pattern:320:180:7"}), peerNs), qPrintable(peer.failure()));
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->btn_switch, Qt::LeftButton);
        const QStringList parts = qEnvironmentVariable("LUMIVEX_IP_PEER").split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 4);
        for (int i = 0; i < 4; ++i)
            w.form()->frame_ip->field(i)->setText(parts.at(i));
        desktop_preview* preview = nullptr;
        // The preview is a top-level widget that exists before its button is pressed, so it can be
        // found here by type. With several, the last one listed would be used.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<desktop_preview*>(top))
                preview = p;
        QVERIFY(preview);
        QTest::mouseClick(w.form()->btn_preview, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isPreviewRunning(), 5000);
        // Hiding and showing the window are polled, as they may follow the preview's own state a
        // little later. stopPreview(), by contrast, takes effect before it returns.
        QTRY_VERIFY(!w.isVisible());
        preview->stopPreview();
        QVERIFY(!preview->isPreviewRunning());
        QTRY_VERIFY(w.isVisible());
    }

    // File opening from the window: the receiver (a loopback peer here, as a
    // table row) gets both commands and can fetch exactly that file, from
    // its own address only.
    void openFileOnTheReceiver()
    {
        const QString receiver = QStringLiteral("127.0.14.111");
        LoopbackPeer peer(receiver, 8121);
        QVERIFY2(peer.listening(), qPrintable(peer.errorString()));
        peer.answer({}, QByteArray());
        // The space in the name makes the path need encoding, so the command and the request both
        // use encodedPath() and not the raw path.
        const QString file = tmp.path() + QStringLiteral("/slides 1.pdf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 70003 bytes do not fit in one 64 KiB block of 65536, and the closing "end" shows whether
        // the tail arrived.
        const QByteArray bytes = QByteArray(70000, 'x') + "end";
        f.write(bytes);
        // Closing flushes the data, so the complete file is on disk before it is offered.
        f.close();

        MainWindow w;
        auto* pass = new QList<desktop_device>;
        desktop_device d;
        d.name = QStringLiteral("Loopback");
        d.ip = receiver;
        d.sn = QStringLiteral("0");
        pass->append(d);
        // The row is handed in directly, so this test needs no discovery and no fake receiver
        // process.
        w.notifyResults(pass);
        w.form()->tableView->selectRow(0);
        QVERIFY(w.sendOpenFile(file, QStringLiteral("application/pdf")));
        const QByteArray target = LegacyWebServer::encodedPath(file);
        // The whole stream is compared, which fixes the order too: the auth command with the port
        // to fetch from comes before the command that names the file and its type.
        QTRY_COMPARE(peer.received, "auth\r\n test " + QByteArray::number(w.webServerPort()) + " trelvo \r\n\r\n" +
                                        "Openfile\r\nOpen " + target + " application/pdf \r\n");

        auto get = [&](const QString& source) {
            QTcpSocket s;
            // Binding before connecting sets the source address, the one thing that differs
            // between the two requests below.
            s.bind(QHostAddress(source));
            s.connectToHost(QStringLiteral("127.0.0.1"), w.webServerPort());
            if (!s.waitForConnected(2000))
                return QByteArray();
            s.write("GET " + target + " HTTP/1.0\r\n\r\n");
            QByteArray all;
            // Reads until the server closes or stays silent for two seconds. These waits do not
            // run this thread's event loop, so the server has to answer without it.
            while (s.waitForReadyRead(2000))
                all += s.readAll();
            return all;
        };
        // The server listens on every address; the test reaches it over loopback.
        QByteArray answer = get(receiver);
        QVERIFY(answer.startsWith("HTTP/1.1 200"));
        QVERIFY(answer.endsWith(bytes));
        answer = get(QStringLiteral("127.0.14.112"));
        // The same file and port are refused with 403 from the neighbouring address, so the grant
        // is tied to the receiver's address.
        QVERIFY(answer.startsWith("HTTP/1.1 403"));
    }

    // PrepareForSleep carries true before sleep and false after waking, so the argument is part of
    // the case. Lock has no arguments and is sent from a session's path, not the manager's.
    void sleepOrLockStopsTheCast_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("iface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::newRow("sleep") << "/org/freedesktop/login1" << "org.freedesktop.login1.Manager" << "PrepareForSleep"
                               << QVariantList{true};
        QTest::newRow("lock") << "/org/freedesktop/login1/session/_31" << "org.freedesktop.login1.Session" << "Lock"
                              << QVariantList{};
    }
    void sleepOrLockStopsTheCast()
    {
        QFETCH(QString, path);
        QFETCH(QString, iface);
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs(), peerNs), qPrintable(peer.failure()));
        MainWindow w;
        fillTable(w);
        startCast(w, peer);
        // Sent only after startCast has seen the session come up, so the end of mirroring below is
        // a real change of state.
        sendLogindSignal(path, iface, name, args);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMirroring(), 5000);
        QCOMPARE(w.form()->mirrorButton->text(), QStringLiteral("Start"));
        // The teardown line shows that the receiver was told of the end and not just left with a
        // dropped connection.
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }
};

QTEST_MAIN(TestLegacyWindow)
#include "tst_legacy_window.moc"
