// Notices reach the user while the window is out of sight: the desktop's
// notification service over D-Bus (a stand-in on a private bus here), and
// the tray when no service runs; the window never waits for either.
#include "hostile/private_bus.h"
#include "link/fake_receiver_process.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "ui/windows/desktopnotifier.h"
#include "window/end_to_end_setup.h"
#include "window/window_test_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class TestCastNotices : public QObject {
    Q_OBJECT
    PrivateBus bus;
    FakeNotifications service;
    QTranslator english;
    QString peerNs;

private slots:
    void initTestCase()
    {
        // Before anything opens the session bus.
        QVERIFY(bus.start());
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    }

    // With a service on the bus the notice goes to it, under the program's
    // name; a second one replaces the first instead of piling up.
    void theServiceGetsTheNotice()
    {
        QVERIFY(service.registerOn(bus.address));
        DesktopNotifier notifier;
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        QElapsedTimer t;
        t.start();
        notifier.notify(QStringLiteral("No sound reaches the receiver."));
        QVERIFY(t.elapsed() < 100);  // sent, not waited for
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(delivered.first().first().toString(), QStringLiteral("notification service"));
        notifier.notify(QStringLiteral("The picture stalled."));
        QTRY_COMPARE(delivered.count(), 2);
        QCOMPARE(service.notices.size(), 2);
        const FakeNotifications::Notice& a = service.notices.at(0);
        QCOMPARE(a.app, QStringLiteral("Lumivex"));
        QCOMPARE(a.summary, QStringLiteral("Lumivex"));
        QCOMPARE(a.body, QStringLiteral("No sound reaches the receiver."));
        QCOMPARE(a.replaces, 0u);
        QCOMPARE(service.notices.at(1).replaces, 41u);
        QCOMPARE(service.notices.at(1).body, QStringLiteral("The picture stalled."));
        service.unregister();
    }

    // Without a service the notice falls back to the tray (none runs under
    // this X server, so it is reported as not shown), and nothing blocks.
    void withoutAServiceNothingWaits()
    {
        DesktopNotifier notifier;
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        QElapsedTimer t;
        t.start();
        notifier.notify(QStringLiteral("No sound reaches the receiver."));
        QVERIFY(t.elapsed() < 100);
        QTRY_COMPARE(delivered.count(), 1);
        QCOMPARE(delivered.first().first().toString(), QStringLiteral("nowhere"));
        QVERIFY(service.notices.size() == 2);  // none more
    }

    // A cast whose sound answer is unusable goes on without sound; the window
    // is minimised while casting, so the notice also goes to the desktop's
    // notification service.
    void aNoticeDuringACastReachesTheService()
    {
        QVERIFY(service.registerOn(bus.address));
        const int before = service.notices.size();
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--name", "Room 9", "--features", "0", "--session-answer", "SETUP audio:oversized"},
                           peerNs));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        const QString text =
            QStringLiteral("The receiver gave no usable answer for sound. The cast goes on without sound.");
        QTRY_VERIFY_WITH_TIMEOUT(service.notices.size() > before, 15000);
        QVERIFY(w.isMinimized() || !w.isVisible());
        QCOMPARE(service.notices.last().body, text);
        // The bar in the window says it too, for when the user comes back.
        QCOMPARE(w.notices()->text(), text);
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QTRY_VERIFY(w.session() == nullptr);
        service.unregister();
    }
};

QTEST_MAIN(TestCastNotices)
#include "tst_cast_notices.moc"
