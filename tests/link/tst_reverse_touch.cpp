// Touch from the receiver on a real X server (the test's own Xvfb, a screen
// of two 1920 x 1080 monitors that one output spans, so the pointer reaches
// both): without a touchscreen device the first contact drives the pointer
// (down presses, moves drag, up releases) on the monitor the cast shows,
// other contacts are ignored and a cut stream leaves nothing pressed. With
// a touchscreen device (a recording stand-in of its file) the contacts
// arrive there at their root positions.
#include "app/QsLog.h"
#include "app/QsLogDest.h"
#include "app/settings.h"
#include "fake_receiver/reverse_writer.h"
#include "link/pointercontrl.h"
#include "platform/uinput_touch.h"
#include "sources/pointer_state.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <X11/Xlib.h>

#include <linux/input.h>

namespace {
using W = ReverseWriter;
using screentest::buttonsHeld;

// Covers the whole screen and writes down what the left button does.
class Surface : public QWidget {
public:
    Surface() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(0, 0, 3840, 1080);
        setMouseTracking(true);
    }
    QStringList events;

protected:
    void mousePressEvent(QMouseEvent* e) override { note("press", e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note("release", e); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            note("drag", e);
    }

private:
    void note(const char* what, QMouseEvent* e)
    {
        events << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(e->globalX()).arg(e->globalY());
    }
};

// An empty step cuts the reverse channel.
using Steps = QList<QByteArray>;

QStringList uinputEvents(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    QStringList out;
    for (int at = 0; at + int(sizeof(input_event)) <= bytes.size(); at += int(sizeof(input_event))) {
        input_event ev;
        memcpy(&ev, bytes.constData() + at, sizeof ev);
        if (ev.type == EV_ABS && (ev.code == ABS_MT_POSITION_X || ev.code == ABS_MT_POSITION_Y))
            out << QStringLiteral("%1 %2").arg(ev.code == ABS_MT_POSITION_X ? "MT_X" : "MT_Y").arg(ev.value);
        else if (ev.type == EV_ABS && ev.code == ABS_MT_TRACKING_ID)
            out << QStringLiteral("ID %1").arg(ev.value);
        else if (ev.type == EV_ABS && ev.code == ABS_MT_SLOT)
            out << QStringLiteral("SLOT %1").arg(ev.value);
        else if (ev.type == EV_KEY && ev.code == BTN_TOUCH)
            out << QStringLiteral("BTN_TOUCH %1").arg(ev.value);
        else if (ev.type == EV_SYN)
            out << QStringLiteral("SYN");
    }
    return out;
}
}  // namespace

Q_DECLARE_METATYPE(Steps)

class TestReverseTouch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void cleanup() { saveExtendScreenEnable(0); }

    void pointerFollowsTheFirstContact_data()
    {
        QTest::addColumn<int>("extend");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("expected");
        const Steps tapAndDrag{W::touch(0, 480, 270), W::touch(4, 960, 540), W::touch(1, 960, 540)};
        QTest::newRow("primary") << 0 << tapAndDrag
                                 << QStringList{"press 480 270", "drag 960 540", "release 960 540"};
        QTest::newRow("extended monitor") << 1 << tapAndDrag
                                          << QStringList{"press 2400 270", "drag 2880 540", "release 2880 540"};
        // The receiver's far edge is the primary's last pixel, not the
        // extended monitor's first.
        QTest::newRow("far edge stays on the primary")
            << 0 << Steps{W::touch(0, 1920, 1080), W::touch(1, 1920, 1080)}
            << QStringList{"press 1919 1079", "release 1919 1079"};
        // The second finger neither moves the pointer nor presses.
        QTest::newRow("second contact ignored")
            << 0 << Steps{W::touch(0, 480, 270), W::touch(2, 1200, 800), W::touch(5, 1300, 900), W::touch(3, 0, 0)}
            << QStringList{"press 480 270", "release 480 270"};
        QTest::newRow("stream cut mid-contact")
            << 0 << Steps{W::touch(0, 480, 270), W::touch(4, 600, 300), QByteArray()}
            << QStringList{"press 480 270", "drag 600 300", "release 600 300"};
        QTest::newRow("stream cut on the extended monitor")
            << 1 << Steps{W::touch(0, 100, 100), QByteArray()} << QStringList{"press 2020 100", "release 2020 100"};
    }
    void pointerFollowsTheFirstContact()
    {
        QFETCH(int, extend);
        QFETCH(Steps, steps);
        QFETCH(QStringList, expected);
        Surface surface;
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        saveExtendScreenEnable(extend);

        const QString peer = QStringLiteral("127.0.62.41");
        ReverseWriter writer;
        QVERIFY(writer.listen(QHostAddress(peer)));
        pointercontrl::Backends b;
        b.serviceRunning = [] { return false; };
        const QString absent = dir.path() + QStringLiteral("/no-uinput");
        b.makeInjector = [absent] {
            platform::UinputOptions touch;
            touch.path = absent;
            return platform::createXTestInjector(touch);
        };
        pointercontrl control(peer, false, 0, b);
        QTRY_COMPARE(writer.clientCount(), 1);
        for (const QByteArray& step : steps) {
            if (step.isEmpty())
                writer.dropClients();
            else
                writer.send(step);
            QTest::qWait(250);
        }
        QTRY_COMPARE(surface.events, expected);
        QCOMPARE(buttonsHeld(), 0u);
    }

    // With a touchscreen device the receiver's contacts arrive there at
    // root positions on the monitor the cast shows; the device lets go of
    // every contact when the cast ends.
    void touchscreenGetsTheContacts()
    {
        const QString path = dir.path() + QStringLiteral("/uinput");
        QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate);
        pointercontrl::Backends b;
        b.serviceRunning = [] { return false; };
        b.makeInjector = [path] {
            platform::UinputOptions touch;
            touch.path = path;
            touch.ioctl = [](int, unsigned long, uintptr_t) { return 0; };
            return platform::createXTestInjector(touch);
        };
        {
            pointercontrl control(pointercontrl::Detached(), false, b);
            control.feed(W::touch(0, 960, 540) + W::touch(4, 970, 545) + W::touch(1, 970, 545));
            saveExtendScreenEnable(1);
            control.feed(W::touch(0, 960, 540) + W::touch(2, 100, 100));
            // The cast ends with both fingers down.
        }
        QCOMPARE(uinputEvents(path),
                 (QStringList{"SLOT 0", "ID 0", "MT_X 960", "MT_Y 540", "BTN_TOUCH 1", "SYN",
                              "MT_X 970", "MT_Y 545", "SYN",
                              "ID -1", "BTN_TOUCH 0", "SYN",
                              "ID 1", "MT_X 2880", "MT_Y 540", "BTN_TOUCH 1", "SYN",
                              "SLOT 1", "ID 2", "MT_X 2020", "MT_Y 100", "SYN",
                              "SLOT 0", "ID -1", "SLOT 1", "ID -1", "BTN_TOUCH 0", "SYN"}));
        QCOMPARE(buttonsHeld(), 0u);
    }

    // Every cast above made its own reverse control; the log says once,
    // for the first, how touch reaches this desktop.
    void touchMethodLoggedOnce()
    {
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll())
                                      .split(QLatin1Char('\n'))
                                      .filter(QStringLiteral("touch from the receiver reaches this desktop as"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("the pointer through XTest, first contact only")),
                 qPrintable(lines.first()));
    }

public:
    static QString logPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Lumivex.txt");
    }
};

int main(int argc, char** argv)
{
    // Two monitors on one output that spans the screen.
    if (std::system("xrandr --output screen --mode 3840x1080 && "
                    "xrandr --setmonitor '*MAIN' 1920/508x1080/286+0+0 screen && "
                    "xrandr --setmonitor SIDE 1920/508x1080/286+1920+0 none")
        != 0)
        qWarning("could not lay out the two monitors");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    QsLogging::Logger::instance().addDestination(QsLogging::DestinationFactory::makeFileDestination(
        TestReverseTouch::logPath(), QsLogging::DisableLogRotation));
    TestReverseTouch test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reverse_touch.moc"
