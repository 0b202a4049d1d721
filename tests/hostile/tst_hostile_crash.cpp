// A crash while the receiver holds keys and buttons through reverse control:
// the crash handler's copy lets them go, so the desktop is usable after.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <X11/Xlib.h>

namespace {
struct XHeld {
    int keys = 0;
    unsigned buttons = 0;
};
XHeld xHeld()
{
    XHeld out;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    char map[32] = {};
    XQueryKeymap(d, map);
    for (int i = 0; i < 256; ++i)
        out.keys += (map[i / 8] >> (i % 8)) & 1;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &out.buttons);
    out.buttons &= Button1Mask | Button2Mask | Button3Mask;
    XCloseDisplay(d);
    return out;
}
}  // namespace

class TestHostileCrash : public QObject {
    Q_OBJECT
private slots:
    void crashLetsHeldInputGo()
    {
        QCOMPARE(xHeld().keys, 0);
        QProcess probe;
        probe.start(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/crashprobe"), {"held-input"});
        QVERIFY(probe.waitForStarted(5000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("held") && probe.state() == QProcess::Running && t.elapsed() < 10000) {
            probe.waitForReadyRead(100);
            out += probe.readAllStandardOutput();
        }
        QVERIFY(out.contains("held"));
        // Before the crash, Shift and the button are down.
        const XHeld before = xHeld();
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(before.keys, 1);
        QCOMPARE(before.buttons, unsigned(Button1Mask));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QCOMPARE(xHeld().keys, 0);
        QCOMPARE(xHeld().buttons, 0u);
    }
};

QTEST_GUILESS_MAIN(TestHostileCrash)
#include "tst_hostile_crash.moc"
