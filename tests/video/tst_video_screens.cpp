// Screen changes during a cast, and a second monitor. Each case runs on its
// own Xvfb (this program changes its screen): 1920x1080 for the size change,
// 3840x1080 split into two monitors for the extended screen.
#include "app/settings.h"
#include "capture/desktop_dccapture.h"
#include "capture/desktop_namager.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11screen.h"
#include "screen_fixture.h"

#include <QtTest>

using namespace screenfixture;

namespace {

// Runs casts into a fake receiver while the X screen or the chosen monitor changes, and checks
// that the stream starts anew with parameter sets and a key frame. Cast pairs a listening
// VideoSink with a sender; a test starts it, waits for frames, makes the change and then looks for
// the second CONFIG packet. XVFB_SCREEN decides which cases run, and the others skip themselves.
// The cases share one server, so a mode set by one stays until another sets its own.
struct Cast {
    VideoSink sink;
    desktop_namager* sender;
    explicit Cast(const QString& ip)
    {
        if (!sink.listen(QHostAddress(ip)))
            qFatal("cannot listen on %s", qPrintable(ip));
        // Nothing is cast until the test calls startMirror, so a test can look at the sender
        // first.
        sender = new desktop_namager(ip, false, 0);
        sender->setDrawCursor(true);
    }
    ~Cast()
    {
        // Casting stops before anything is deleted, and fpsText goes before the sender because it
        // is reached through it.
        sender->stopMirror();
        delete sender->fpsText;
        delete sender;
    }
    // Index of the n-th (1-based) packet of a type, -1 when not there yet.
    int nth(uint16_t type, int n) const
    {
        // n counts down at each packet of the wanted type. The result is an index into the whole
        // list, so index + 1 is the packet that followed.
        const auto& p = sink.packets();
        for (int i = 0; i < p.size(); ++i)
            if (p[i].type == type && --n == 0)
                return i;
        return -1;
    }
};

bool setMode(const QString& name, const QStringList& modeline)
{
    run(QStringLiteral("xrandr"), QStringList{"--newmode", name} + modeline); // may exist already
    run(QStringLiteral("xrandr"), {"--addmode", "screen", name});
    // Only this call decides the result, so a mode that two cases use can be set a second time.
    return run(QStringLiteral("xrandr"), {"--output", "screen", "--mode", name});
}

QSize screenSize()
{
    platform::ScreenLayout l;
    platform::currentScreenLayout(&l);
    return l.primaryRect().size();
}

} // namespace

class TestVideoScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sizeChangeRestartsTheStream();
    void bitrateFromThePrimaryScreen_data();
    void bitrateFromThePrimaryScreen();
    void extendedScreen();
    void extendSwitchDuringCast();
    void cleanupTestCase();

private:
    bool twoScreens = false;
    QImage picture;
    PatternWindow* window = nullptr;
};

void TestVideoScreens::initTestCase()
{
    twoScreens = qgetenv("XVFB_SCREEN").startsWith("3840");
    if (twoScreens) {
        QVERIFY(run("xrandr", {"--setmonitor", "L", "1920/508x1080/286+0+0", "screen"}));
        QVERIFY(run("xrandr", {"--setmonitor", "R", "1920/508x1080/286+1920+0", "none"}));
    }
    // The picture spans both monitors, so a cut from it is what one monitor shows.
    picture = pattern(twoScreens ? 3840 : 1920, 1080);
    window = new PatternWindow(picture);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
}

void TestVideoScreens::cleanupTestCase()
{
    delete window;
}

void TestVideoScreens::sizeChangeRestartsTheStream()
{
    if (twoScreens)
        QSKIP("runs on the single-monitor screen");
    // (100, 100) also lies inside the later 1280x720 screen, so the pointer belongs in the
    // expected picture.
    QCursor::setPos(100, 100);
    Cast cast(QStringLiteral("127.0.4.20"));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.sink.count(VIDEO_PACKET_FRAME) >= 10, 5000);
    QVERIFY(setMode("1280x720_lv", {"74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"}));

    // Parameter sets again, then a key frame that decodes at the new size.
    QTRY_VERIFY_WITH_TIMEOUT(cast.nth(VIDEO_PACKET_CONFIG, 2) >= 0
                                 && cast.sink.packets().size() > cast.nth(VIDEO_PACKET_CONFIG, 2) + 5,
                             8000);
    // The wait above asked for at least five packets after the second CONFIG, so config + 1 exists
    // and the last frame belongs to the new stream.
    const int config = cast.nth(VIDEO_PACKET_CONFIG, 2);
    const auto& p = cast.sink.packets();
    QCOMPARE(p[config].connection, 1);
    QVERIFY(p[config + 1].keyFrame);
    QCOMPARE(p[config + 1].decodedSize, QSize(1280, 720));
    QCOMPARE(p.last().decodedSize, QSize(1280, 720));
    QCOMPARE(cast.sink.problems(), QStringList());
    // The smaller screen shows the top left part of the window, hence the cut. Encoding loses
    // detail, so a PSNR floor is used and not equality.
    const double db = VideoSink::psnr(cast.sink.lastFrame(), withCursor(picture, QPoint(100, 100)).copy(0, 0, 1280, 720));
    QVERIFY2(db > 30, qPrintable(QString::number(db)));
    QCOMPARE(cast.sender->status.load(), 0);
}

void TestVideoScreens::bitrateFromThePrimaryScreen_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("modeline");
    QTest::addColumn<int>("bitrate");
    // Up to 1440x900 the rate is 6 bits per pixel: 1440 * 900 * 6 = 7776000 and 1280 * 720 * 6 =
    // 5529600. The larger 1920x1080 gets 5767168, less than 1440x900.
    QTest::newRow("1440x900, exactly at the limit")
        << "1440x900_lv" << QStringList{"106.50", "1440", "1528", "1672", "1904", "900", "903", "909", "934"} << 7776000;
    QTest::newRow("1280x720") << "1280x720_lv"
                              << QStringList{"74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"} << 5529600;
    QTest::newRow("1920x1080") << "1920x1080" << QStringList() << 5767168;
}

void TestVideoScreens::bitrateFromThePrimaryScreen()
{
    if (twoScreens)
        QSKIP("runs on the single-monitor screen");
    QFETCH(QString, mode);
    QFETCH(QStringList, modeline);
    QFETCH(int, bitrate);
    QVERIFY(setMode(mode, modeline));
    // The size is read from the mode's name: "1440x900_lv" gives 1440 before the x and 900 between
    // the x and the underscore.
    const QSize size(mode.section('x', 0, 0).toInt(), mode.section('x', 1).section('_', 0, 0).toInt());
    // The new size must be in place before the sender is made, as its bit rate is read right after
    // construction.
    QTRY_COMPARE_WITH_TIMEOUT(screenSize(), size, 3000);
    desktop_namager sender(QStringLiteral("127.0.4.21"), false, 0);
    QCOMPARE(int(sender.settings().bitrate), bitrate);
    delete sender.fpsText;
}

// The extended screen is the monitor beside the primary one: its own pixels,
// and the pointer only while it is on that monitor.
void TestVideoScreens::extendedScreen()
{
    if (!twoScreens)
        QSKIP("needs two monitors");
    platform::ScreenLayout l;
    QTRY_VERIFY_WITH_TIMEOUT(platform::currentScreenLayout(&l) && l.count == 2, 3000);
    QCOMPARE(l.extendedRect(), QRect(1920, 0, 1920, 1080));
    QCOMPARE(l.virtualDesktop.width(), 3840);

    desktop_dccapture g(false);
    QCOMPARE(g.sourceRect(), QRect(1920, 0, 1920, 1080));
    QCOMPARE(g.bufferSize(), 1920 * 1080 * 4);
    const QImage right = picture.copy(1920, 0, 1920, 1080);
    QCursor::setPos(500, 300); // on the primary monitor: not in this frame
    QTRY_COMPARE_WITH_TIMEOUT(bufferImage(g.capture(), 1920, 1080), right, 3000);
    QCursor::setPos(2500, 300);
    // The frame starts at x = 1920, so the pointer at x = 2500 is expected at x = 580.
    QTRY_COMPARE_WITH_TIMEOUT(bufferImage(g.capture(), 1920, 1080),
                              withCursor(right, QPoint(2500, 300), QPoint(1920, 0)), 3000);
}

// Turning the extend-screen switch on during a cast changes the source: the
// stream restarts with parameter sets and shows the other monitor.
void TestVideoScreens::extendSwitchDuringCast()
{
    if (!twoScreens)
        QSKIP("needs two monitors");
    // The pointer stands on the second monitor from the start, so it belongs only in the frames
    // after the switch.
    QCursor::setPos(3000, 900);
    // The case begins from a known setting and puts it back to 0 at its end.
    saveExtendScreenEnable(0);
    Cast cast(QStringLiteral("127.0.4.22"));
    QCOMPARE(cast.sender->currentCaptureMode(), 1);
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.sink.count(VIDEO_PACKET_FRAME) >= 5, 5000);
    QVERIFY(VideoSink::psnr(cast.sink.lastFrame(), picture.copy(0, 0, 1920, 1080)) > 35);

    saveExtendScreenEnable(1);
    QTRY_VERIFY_WITH_TIMEOUT(cast.nth(VIDEO_PACKET_CONFIG, 2) >= 0
                                 && cast.sink.packets().size() > cast.nth(VIDEO_PACKET_CONFIG, 2) + 5,
                             5000);
    QCOMPARE(cast.sender->currentCaptureMode(), 0);
    QVERIFY(cast.sink.packets()[cast.nth(VIDEO_PACKET_CONFIG, 2) + 1].keyFrame);
    // The pointer is drawn in desktop coordinates first and the monitor is cut out afterwards, so
    // no origin is needed.
    const QImage right = withCursor(picture, QPoint(3000, 900)).copy(1920, 0, 1920, 1080);
    const double db = VideoSink::psnr(cast.sink.lastFrame(), right);
    QVERIFY2(db > 35, qPrintable(QString::number(db)));
    QCOMPARE(cast.sink.problems(), QStringList());
    saveExtendScreenEnable(0);
}

QTEST_MAIN(TestVideoScreens)
#include "tst_video_screens.moc"
