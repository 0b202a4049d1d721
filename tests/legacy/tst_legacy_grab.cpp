// The paced screen grab loop on the test's X display.
#include "legacy/desktop_grab.h"
#include "platform/x11grabber.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

class TestLegacyGrab : public QObject {
    Q_OBJECT

    // Waits for a frame; null after the limit.
    static const unsigned char* nextFrame(desktop_grab& g, int limitMs = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limitMs) {
            if (const unsigned char* f = g.readFrame())
                return f;
            QTest::qWait(5);
        }
        return nullptr;
    }

private slots:
    void intervals_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("interval");
        QTest::newRow("25") << 25 << 40;
        QTest::newRow("100") << 100 << 10;
        QTest::newRow("0 counts as 1") << 0 << 1000;
    }
    void intervals()
    {
        QFETCH(int, fps);
        QFETCH(int, interval);
        QCOMPARE(desktop_grab(fps, QSize(4, 4)).intervalMs(), interval);
    }

    void grabsWhatTheScreenShows()
    {
        QWidget red;
        red.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        red.setStyleSheet(QStringLiteral("background:#ff0000"));
        red.setAutoFillBackground(true);
        red.setGeometry(0, 0, 200, 200);
        red.show();
        QVERIFY(QTest::qWaitForWindowExposed(&red));
        QTest::qWait(100);

        desktop_grab g(25);
        QVERIFY(!g.readFrame());
        g.startGrab();
        QVERIFY(g.isRunning());
        const unsigned char* f = nextFrame(g);
        QVERIFY(f);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(g.frameSize(), screen);
        const unsigned char* px = f + (100 * screen.width() + 100) * 4;
        QCOMPARE(int(px[0]), 0);
        QCOMPARE(int(px[1]), 0);
        QCOMPARE(int(px[2]), 255);
        // A frame taken is not handed out again. At one grab a second, so
        // that a busy machine cannot slip the next grab in between.
        {
            desktop_grab slow(1);
            slow.startGrab();
            QVERIFY(nextFrame(slow));
            QVERIFY(!slow.readFrame());
            slow.stopGrab();
        }

        // About 25 frames a second.
        const int before = g.framesGrabbed();
        QTest::qWait(1000);
        const int perSecond = g.framesGrabbed() - before;
        QVERIFY2(perSecond >= 20 && perSecond <= 27, qPrintable(QString::number(perSecond)));

        QElapsedTimer t;
        t.start();
        g.stopGrab();
        QVERIFY(t.elapsed() < 500);
        QVERIFY(!g.isRunning());
        // The last frame stays readable once, then none.
        g.readFrame();
        QVERIFY(!g.readFrame());
        const int after = g.framesGrabbed();
        QTest::qWait(100);
        QCOMPARE(g.framesGrabbed(), after);
    }

    // Buffers made for a smaller screen grow under the lock, never overrun.
    void screenGrewSinceConstruction()
    {
        desktop_grab g(50, QSize(64, 32));
        g.startGrab();
        const unsigned char* f = nextFrame(g);
        g.stopGrab();
        QVERIFY(f);
        QCOMPARE(g.frameSize(), QGuiApplication::primaryScreen()->size());
    }

    void startStopBounds()
    {
        desktop_grab g(200, QSize(8, 8));
        QElapsedTimer t;
        t.start();
        g.stopGrab();
        QVERIFY(t.elapsed() < 50);
        // A high rate runs flat out: more than half as many grabs in half a
        // second as a loop that does nothing but grab, however busy the
        // machine is.
        int plain = 0;
        {
            platform::X11ScreenGrabber only(QGuiApplication::primaryScreen()->geometry());
            QVERIFY(only.isValid());
            QElapsedTimer p;
            p.start();
            while (p.elapsed() < 500)
                plain += only.grab(false) ? 1 : 0;
        }
        g.startGrab();
        QTest::qWait(500);
        g.stopGrab();
        QVERIFY2(g.framesGrabbed() * 2 > plain,
                 qPrintable(QStringLiteral("%1 grabs against %2").arg(g.framesGrabbed()).arg(plain)));
        // And it runs again after a stop.
        g.startGrab();
        QVERIFY(nextFrame(g));
        g.stopGrab();
    }
};

QTEST_MAIN(TestLegacyGrab)
#include "tst_legacy_grab.moc"
