// The extended desktop on a PC with one monitor (an Xvfb screen that may
// grow to 3840 x 1080): plugging in adds a 1920 x 1080 RandR monitor right
// of the primary one; a cast shows that monitor at the receiver (in the test
// namespaces) and the receiver's clicks land on it; plugging out restores
// the screen. Receiver input also lands right when the primary monitor is
// not at the root's origin.
#include "app/settings.h"
#include "app/startup.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/virtualmonitor.h"
#include "fake_receiver/reverse_writer.h"
#include "fake_receiver/video_sink.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "link/pointercontrl.h"
#include "platform/virtualdisplay.h"
#include "platform/x11screen.h"
#include "app/QsLog.h"
#include "app/QsLogDest.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"
#include "sources/extended_desktop.h"
#include "sources/pointer_state.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cstdlib>

using namespace windowtest;
using namespace screentest;

namespace {

QSize rootSize()
{
    QProcess p;
    p.start(QStringLiteral("xdpyinfo"), QStringList());
    p.waitForFinished(5000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("dimensions:\\s+(\\d+)x(\\d+)")).match(QString::fromLatin1(p.readAll()));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

int xrandr(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xrandr"), args);
}

QString logPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Lumivex.txt");
}

} // namespace

class TestSourcesExtend : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs;
    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        QCOMPARE(rootSize(), QSize(1920, 1080));
        QCOMPARE(platform::monitorCount(), 1);
    }

    void plugInAndOut()
    {
        QVERIFY(platform::virtualDisplayDriver().available());
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        QCOMPARE(platform::monitorCount(), 2);
        QCOMPARE(platform::namedMonitorRect(platform::kVirtualMonitorName), QRect(1920, 0, 1920, 1080));
        QCOMPARE(rootSize(), QSize(3840, 1080));
        {
            // Duplication of the extended screen finds it and says where it lies.
            QFile::remove(mediaSettingsPath());
            desktop_dxgicapture g(false);
            g.capture();
            QCOMPARE(g.bufferSize(), 1920 * 1080 * 4);
            QSettings ini(mediaSettingsPath(), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("ExtendDesktopCoordinatesX")).toInt(), 1920);
            QCOMPARE(ini.value(QStringLiteral("ExtendDesktopCoordinatesY")).toInt(), 0);
        }
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1); // already there: nothing more
        QCOMPARE(platform::monitorCount(), 2);
        QCOMPARE(virtualMonitorPlugOut(), 1);
        QCOMPARE(platform::monitorCount(), 1);
        QCOMPARE(rootSize(), QSize(1920, 1080));
        QCOMPARE(virtualMonitorPlugOut(), 0); // nothing to unplug
        // Larger than the screen may ever grow: refused, nothing changes.
        virtualMonitorPlugIn(1, 3840, 2160);
        QCOMPARE(platform::monitorCount(), 1);
        QCOMPARE(rootSize(), QSize(1920, 1080));
    }

    // A logical monitor that no output drives: X would clamp the pointer to
    // the primary's edge and the click would hit whatever is there. Such
    // input is dropped; input on the primary works as before.
    void inputOutOfReachIsDropped()
    {
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        QPushButton edge(QStringLiteral("Edge"));
        edge.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        edge.setGeometry(1700, 560, 220, 200); // the primary's right edge, at the click's height
        int edgeClicks = 0;
        connect(&edge, &QPushButton::clicked, [&edgeClicks] { ++edgeClicks; });
        edge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edge));
        QCursor::setPos(100, 100);

        const QString peer = QStringLiteral("127.0.13.21");
        ReverseWriter writer;
        QVERIFY2(writer.listen(QHostAddress(peer)), qPrintable(writer.errorString()));
        pointercontrl::Backends b;
        b.serviceRunning = [] { return false; };
        pointercontrl control(peer, false, 0, b);
        QTRY_COMPARE(writer.clientCount(), 1);

        saveExtendScreenEnable(1);
        writer.send(ReverseWriter::mouseBigEndian(3, 450, 660));
        writer.send(ReverseWriter::mouseBigEndian(5, 450, 660));
        QTest::qWait(500);
        QCOMPARE(edgeClicks, 0);
        QCOMPARE(pointer(), QPoint(100, 100));

        saveExtendScreenEnable(0);
        writer.send(ReverseWriter::mouseBigEndian(3, 1800, 660));
        writer.send(ReverseWriter::mouseBigEndian(5, 1800, 660));
        QTRY_COMPARE_WITH_TIMEOUT(edgeClicks, 1, 3000);
        QCOMPARE(virtualMonitorPlugOut(), 1);
    }

    // Xvfb has no CRTC to spare: the monitor is a logical one, and the user
    // hears so once, in the log and in the window, however often they cast.
    void theFallbackIsSaidOnce()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--name", "Room 6", "--features", "0"}, peerNs));
        Halvu_MainWindow w;
        connectFirstReceiver(w);
        if (QTest::currentTestFailed())
            return;
        w.shareSourceMenu()->actions().at(1)->trigger();
        QCOMPARE(platform::monitorCount(), 2);
        QVERIFY(virtualMonitorOutOfReach());

        const QString notice =
            QStringLiteral("Input from the receiver and the mouse cannot reach the extended screen on this display.");
        for (int cast = 0; cast < 2; ++cast) {
            QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(w.session() != nullptr && w.session()->isRunning(), 10000);
            if (cast == 0) {
                QTRY_VERIFY_WITH_TIMEOUT(w.notices()->isVisible(), 5000);
                QCOMPARE(w.notices()->text(), notice);
                screenshot(w, QStringLiteral("sources-extended-out-of-reach"));
            }
            QTest::qWait(1500);
            w.showNormal();
            QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr || !w.session()->isRunning(), 10000);
        }
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count(QString::fromLatin1(kOutOfReachLogLine)), 1);
        QCOMPARE(text.count(notice), 1);  // the notice bar logs what it shows

        w.shareSourceMenu()->actions().at(0)->trigger();
        QCOMPARE(platform::monitorCount(), 1);
        QCOMPARE(rootSize(), QSize(1920, 1080));
    }

    void castShowsTheExtendedMonitorAndClicksLand()
    {
        const QString framePath = tmp.path() + QStringLiteral("/frame.png");
        // The receiver clicks at the button's centre in its 1920 x 1080 space,
        // once the reverse channel has been up for a while.
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Room 5", "--features", "0", "--save-frame", framePath, "--input",
                            "6000:move 450 660", "--input", "6500:click 450 660"},
                           peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectFirstReceiver(w);
        if (QTest::currentTestFailed())
            return;
        QAction* extend = w.shareSourceMenu()->actions().at(1);
        QVERIFY(extend->isVisible());
        extend->trigger();
        QCOMPARE(platform::monitorCount(), 2);
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Extended screen"));

        // A logical monitor has no CRTC of its own, and the X server keeps
        // the pointer inside CRTCs: on Xvfb (one output) input could never
        // reach it. A real virtual output has a CRTC; stand in for it by
        // letting the output's CRTC span the whole screen while its monitor
        // stays the 1920-wide primary.
        QCOMPARE(xrandr({"--output", "screen", "--mode", "3840x1080"}), 0);
        QCOMPARE(xrandr({"--setmonitor", "*MAIN", "1920/508x1080/286+0+0", "screen"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(platform::monitorCount(), 2, 3000);

        ExtendedContent content;
        castShowsContent(w, content, framePath, QStringLiteral("sources-extended-at-receiver"));
        if (QTest::currentTestFailed())
            return;

        // The receiver's click lands on the extended monitor's button.
        QElapsedTimer waited;
        waited.start();
        while (content.clicks < 1 && waited.elapsed() < 15000)
            QTest::qWait(100);
        QCOMPARE(content.clicks, 1);
        QCOMPARE(pointer(), QPoint(1920 + 450, 660));

        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        xrandr({"--delmonitor", "MAIN"});
        xrandr({"--output", "screen", "--mode", "1920x1080"});
        w.shareSourceMenu()->actions().at(0)->trigger();
        QCOMPARE(platform::monitorCount(), 1);
        QCOMPARE(rootSize(), QSize(1920, 1080));
    }

    // The primary monitor at +1920+0 with another one left of it: input for
    // the primary lands on the primary, input for the extended screen on the
    // left one (the old rule put both at the root's origin side).
    void inputWithThePrimaryOffTheOrigin()
    {
        virtualMonitorPlugOut(); // left over by a failure above
        // The output's CRTC spans both monitors, so the pointer may go anywhere.
        QCOMPARE(xrandr({"--output", "screen", "--mode", "3840x1080"}), 0);
        QCOMPARE(xrandr({"--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"}), 0);
        QCOMPARE(xrandr({"--setmonitor", "*RIGHT", "1920/508x1080/286+1920+0", "none"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(platform::monitorCount(), 2, 3000);

        const QString peer = QStringLiteral("127.0.13.20");
        ReverseWriter writer;
        QVERIFY2(writer.listen(QHostAddress(peer)), qPrintable(writer.errorString()));
        pointercontrl::Backends b;
        b.serviceRunning = [] { return false; };
        pointercontrl control(peer, false, 0, b);
        QTRY_COMPARE(writer.clientCount(), 1);

        struct Case {
            int extend;
            QPoint at;
            QPoint lands;
        };
        const Case cases[] = {
            {0, {0, 0}, {1920, 0}},          {0, {960, 540}, {2880, 540}}, {0, {1919, 1079}, {3839, 1079}},
            {1, {0, 0}, {0, 0}},             {1, {960, 540}, {960, 540}},  {1, {1919, 1079}, {1919, 1079}},
        };
        for (const Case& c : cases) {
            saveExtendScreenEnable(c.extend);
            writer.send(ReverseWriter::mouseBigEndian(3, quint16(c.at.x()), quint16(c.at.y())));
            QTRY_VERIFY2_WITH_TIMEOUT((pointer() - c.lands).manhattanLength() <= 2,
                                      qPrintable(QStringLiteral("extend %1 (%2,%3) -> (%4,%5)")
                                                     .arg(c.extend)
                                                     .arg(c.at.x())
                                                     .arg(c.at.y())
                                                     .arg(pointer().x())
                                                     .arg(pointer().y())),
                                      3000);
        }
        saveExtendScreenEnable(0);
        xrandr({"--delmonitor", "RIGHT"});
        xrandr({"--delmonitor", "LEFT"});
        xrandr({"--output", "screen", "--mode", "1920x1080"});
    }
};

int main(int argc, char** argv)
{
    // One 1920-wide monitor on a screen that may grow to 3840 x 1080.
    if (std::system("xrandr --newmode 1920x1080 148.5 1920 2008 2052 2200 1080 1084 1089 1125 && "
                    "xrandr --addmode screen 1920x1080 && xrandr --output screen --mode 1920x1080")
        != 0)
        qWarning("could not set the 1920-wide mode");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    // The program's log file, as the program keeps it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
    QsLogging::Logger::instance().addDestination(
        QsLogging::DestinationFactory::makeFileDestination(logPath(), QsLogging::DisableLogRotation));
    TestSourcesExtend test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sources_extend.moc"
