// The extended desktop on a display with CRTCs to spare (Xorg's dummy
// driver: DUMMY0 connected at 1920 x 1080, DUMMY1-DUMMY15 disconnected).
// Plugging in shows a monitor of our own on DUMMY1's CRTC right of the
// primary; the pointer, XTest and the receiver's input reach it; a cast
// shows it; plugging out, and every way the program ends, gives back the
// layout exactly as it was.
#include "app/clean_exit.h"
#include "app/settings.h"
#include "app/startup.h"
#include "capture/virtualmonitor.h"
#include "fake_receiver/video_sink.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "platform/input_injector.h"
#include "platform/virtualdisplay.h"
#include "platform/x11screen.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "sources/extended_desktop.h"
#include "sources/pointer_state.h"
#include "window/end_to_end_setup.h"
#include "window/window_test_support.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <X11/Xlib.h>

using namespace windowtest;
using namespace screentest;

namespace {

QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Everything a user could see of the layout: outputs, modes, CRTC
// placement, the primary, the monitors, the screen's size in pixels and mm.
// The dummy driver reports an output connected for good, with its built-in
// modes, once it showed a mode (a real output's state follows its cable):
// a spare output that drives nothing counts as the disconnected one it was.
QString layout()
{
    const QString dims = output(QStringLiteral("xdpyinfo"), {}).section(QStringLiteral("dimensions:"), 1, 1).section(
        QLatin1Char('\n'), 0, 0);
    const QRegularExpression idleSpare(QStringLiteral("^(DUMMY[1-9]\\d*) connected$"));
    QStringList lines;
    bool skipping = false;
    for (const QString& line : output(QStringLiteral("xrandr"), {}).split(QLatin1Char('\n'))) {
        if (skipping && line.startsWith(QLatin1Char(' ')))
            continue;
        const QRegularExpressionMatch m = idleSpare.match(line);
        skipping = m.hasMatch();
        lines << (skipping ? m.captured(1) + QStringLiteral(" disconnected") : line);
    }
    return lines.join(QLatin1Char('\n')) + output(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")})
           + dims.simplified();
}

// The lines that differ, for a readable failure.
QString difference(const QString& a, const QString& b)
{
    const QStringList x = a.split(QLatin1Char('\n')), y = b.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& l : x)
        if (!y.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString& l : y)
        if (!x.contains(l))
            out << QStringLiteral("+ ") + l;
    return out.join(QLatin1Char('\n'));
}

QString monitors()
{
    return output(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
}

const QRegularExpression kOnDummy1(QStringLiteral("\\d+: \\+DUMMY1 1920/\\d+x1080/\\d+\\+1920\\+0\\s+DUMMY1"));

// The program's window in a process of its own, wired to end as the
// program is, put into the extended mode; with "cast", connected to the
// receiver it finds and casting first.
int programChild(int argc, char** argv, bool cast)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    Halvu_MainWindow w;
    w.show();
    cleanexit::installForWindow(&w);
    auto ready = [&w] {
        printf("extended %d window %llu\n", platform::monitorCount(), static_cast<unsigned long long>(w.winId()));
        fflush(stdout);
    };
    if (!cast) {
        QTimer::singleShot(0, &w, [&w, ready] {
            w.shareSourceMenu()->actions().at(1)->trigger();
            ready();
        });
    } else {
        // Connect, extend, cast, one step per look.
        auto* step = new QTimer(&w);
        int stage = 0;
        QObject::connect(step, &QTimer::timeout, &w, [&w, &stage, step, ready] {
            if (stage == 0 && w.form()->listWidget_deviceList->count() > 0) {
                w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect->click();
                stage = 1;
            } else if (stage == 1 && w.currentPage() == PAGE_CONNECTED) {
                w.shareSourceMenu()->actions().at(1)->trigger();
                w.form()->btn_mirror->click();
                stage = 2;
            } else if (stage == 2 && w.session() && w.session()->isRunning()) {
                step->stop();
                ready();
            }
        });
        step->start(100);
    }
    const int rc = app.exec();
    cleanexit::finish();
    return rc;
}

} // namespace

class TestSourcesExtendCrtc : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs;
    QTemporaryDir tmp;
    QString before;

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        before = layout();
        QVERIFY2(before.contains(QStringLiteral("DUMMY0 connected primary 1920x1080+0+0")), qPrintable(before));
        QCOMPARE(platform::monitorCount(), 1);
    }

    void cleanup()
    {
        virtualMonitorPlugOut(); // left over by a failure
    }

    void plugInOnASpareCrtcAndBack()
    {
        QVERIFY(platform::virtualDisplayDriver().available());
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        QVERIFY2(kOnDummy1.match(monitors()).hasMatch(), qPrintable(monitors()));
        QCOMPARE(platform::monitorCount(), 2);
        QVERIFY(!virtualMonitorOutOfReach());
        QCOMPARE(platform::virtualMonitorRect(), QRect(1920, 0, 1920, 1080));
        QVERIFY(layout().contains(QStringLiteral("current 3840 x 1080")));
        QVERIFY(layout().contains(QStringLiteral("DUMMY0 connected primary 1920x1080+0+0")));
        // Once is enough.
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        QCOMPARE(platform::monitorCount(), 2);

        QCOMPARE(virtualMonitorPlugOut(), 1);
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
        QCOMPARE(virtualMonitorPlugOut(), 0); // nothing left to unplug
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
    }

    // X keeps the pointer inside CRTCs: on ours, every way of moving it
    // reaches the extended monitor.
    void thePointerReachesTheExtendedMonitor()
    {
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        // The user's mouse, moving across the primary's right edge.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "1900", "500"}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "--", "400", "0"}), 0);
        QCOMPARE(pointer(), QPoint(2300, 500));
        // A program placing it there.
        QCursor::setPos(3500, 900);
        QTRY_COMPARE(pointer(), QPoint(3500, 900));
        // XTest through the injector, in absolute coordinates over the primary.
        std::unique_ptr<platform::InputInjector> injector = platform::createXTestInjector();
        QVERIFY(injector);
        QCOMPARE(injector->secondScreenGeometry(), QRect(1920, 0, 1920, 1080));
        injector->mouseEvent(platform::MOUSE_ABSOLUTE | platform::MOUSE_MOVE, 2880 * 65535 / 1919, 540 * 65535 / 1079, 0);
        QTRY_COMPARE(pointer(), QPoint(2880, 540));
        QCOMPARE(virtualMonitorPlugOut(), 1);
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
    }

    void castShowsTheExtendedMonitorAndInputLands()
    {
        const QString framePath = tmp.path() + QStringLiteral("/frame.png");
        // The receiver moves to the button's centre in its 1920 x 1080
        // space, then clicks there, once the reverse channel has been up a while.
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--name", "Room 5", "--features", "0", "--save-frame", framePath, "--input",
                            "6000:move 450 660", "--input", "6500:click 450 660"},
                           peerNs));
        Halvu_MainWindow w;
        connectFirstReceiver(w);
        if (QTest::currentTestFailed())
            return;
        w.shareSourceMenu()->actions().at(1)->trigger();
        QVERIFY2(kOnDummy1.match(monitors()).hasMatch(), qPrintable(monitors()));

        ExtendedContent content;
        castShowsContent(w, content, framePath, QStringLiteral("sources-extended-crtc-at-receiver"));
        if (QTest::currentTestFailed())
            return;
        // No notice: input reaches this monitor.
        QVERIFY(!w.notices()->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(content.clicks, 1, 15000);
        QCOMPARE(pointer(), QPoint(1920 + 450, 660));

        // Leaving the mode unplugs; so does disconnecting in the mode.
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        w.shareSourceMenu()->actions().at(0)->trigger();
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
        w.shareSourceMenu()->actions().at(1)->trigger();
        QVERIFY2(kOnDummy1.match(monitors()).hasMatch(), qPrintable(monitors()));
        QTest::mouseClick(w.form()->btn_disconnect_small, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
    }

    // However the program ends while extended, the layout comes back. A
    // signal takes the Exit path: during a cast that is the session's
    // teardown, the button the receiver held let go, the monitor unplugged
    // and the farewell sent before the process ends. Without its X
    // connection the program cannot go that way; it still lets go of the
    // button, unplugs and says farewell.
    void endingWhileExtended_data()
    {
        QTest::addColumn<int>("sig");  // 0: the program's X connection is killed
        QTest::addColumn<bool>("cast");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM casting") << int(SIGTERM) << true << 0;
        QTest::newRow("X connection lost casting") << 0 << true << 1;
        QTest::newRow("SIGINT") << int(SIGINT) << false << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << 0;
    }
    void endingWhileExtended()
    {
        QFETCH(int, sig);
        QFETCH(bool, cast);
        QFETCH(int, exitCode);
        FakeReceiverProcess peer;
        // The receiver presses the left button at its centre and holds it.
        if (cast)
            QVERIFY(peer.start({"--name", "Room 8", "--features", "0", "--input", "3000:hex 050103c0021c0000"}, peerNs));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--program"), cast ? QStringLiteral("cast") : QStringLiteral("idle")});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QElapsedTimer t;
        t.start();
        while (!said.contains('\n') && t.elapsed() < 30000) {
            child.waitForReadyRead(200);
            said += child.readAllStandardOutput();
        }
        QVERIFY2(said.startsWith("extended 2 window "), said.constData());
        QVERIFY2(kOnDummy1.match(monitors()).hasMatch(), qPrintable(monitors()));
        if (cast) {
            QTRY_VERIFY_WITH_TIMEOUT(!peer.linesStartingWith(QStringLiteral("reverse-sent")).isEmpty(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(buttonsHeld(), unsigned(Button1Mask), 5000);
        }

        if (sig)
            ::kill(pid_t(child.processId()), sig);
        else
            QCOMPARE(QProcess::execute(QStringLiteral("xkill"), {"-id", QString::fromLatin1(said.split(' ').at(3).trimmed())}), 0);
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        QVERIFY2(layout() == before, qPrintable(difference(before, layout())));
        QCOMPARE(buttonsHeld(), 0u);
        if (!cast)
            return;
        if (sig)
            QTRY_VERIFY_WITH_TIMEOUT(!peer.linesStartingWith(QStringLiteral("session TEARDOWN")).isEmpty(), 5000);
        auto farewell = [&peer] {
            for (const QByteArray& c : commandConnections(peer))
                if (c.startsWith("sayByebye\r\n"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(farewell(), 5000);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--program") == 0)
        return programChild(argc, argv, argc > 2 && qstrcmp(argv[2], "cast") == 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    TestSourcesExtendCrtc test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sources_extend_crtc.moc"
