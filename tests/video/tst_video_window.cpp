// Window mode through the capture hooks that the window grabber fills: a
// fake window and grabber stand in, so no display is needed.
#include "capture/IScreenGrabber.h"
#include "capture/capturebackends.h"
#include "capture/desktop_namager.h"
#include "fake_receiver/video_sink.h"

#include <QtTest>

#include <atomic>
#include <vector>

namespace {

// Casts a made-up window to a fake receiver and checks its size, its colour and the pause when it
// is minimised. initTestCase points the hooks in captureBackends() at lambdas that answer from the
// atomics below, so a test changes the window by storing new values while the cast runs.
// cleanupTestCase puts the default hooks back. As the cases share the values, a case that changes
// them restores them at its end.
constexpr NativeWindow kWindow = 0x2a00007;
std::atomic<int> windowWidth{640};
std::atomic<int> windowHeight{360};
std::atomic<bool> minimized{false};
std::atomic<uint32_t> windowColor{0x3070c0};
std::atomic<NativeWindow> askedFor{0};

// Fills its frame with one colour, at the window's size when it was made.
class FakeWindowGrabber : public IScreenGrabber {
public:
    // Notes the handle it was made for, so a test can check that the sender passed on the right
    // window.
    explicit FakeWindowGrabber(NativeWindow w) : pixels(size_t(windowWidth) * windowHeight * 4) { askedFor = w; }
    const unsigned char* capture() override
    {
        // The top byte is set to 0xff. On a little-endian machine 0x3070c0 then lies in memory as
        // c0 70 30 ff: blue, green, red and the unused byte.
        const uint32_t c = windowColor.load() | 0xff000000u;
        for (size_t i = 0; i < pixels.size(); i += 4)
            memcpy(&pixels[i], &c, 4);
        return pixels.data();
    }
    unsigned char* frameBuffer() override { return pixels.data(); }
    int bufferSize() override { return int(pixels.size()); }
    void setDrawCursor(bool) override {}

private:
    std::vector<unsigned char> pixels;
};

QImage solid(int w, int h, uint32_t rgb)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(rgb));
    return img;
}

} // namespace

class TestVideoWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowIsCast();
    void minimisedWindowPausesOnce();
    void cleanupTestCase();
};

void TestVideoWindow::initTestCase()
{
    CaptureBackends& b = captureBackends();
    b.windowRect = [](NativeWindow w) {
        return w == kWindow ? QRect(100, 100, windowWidth, windowHeight) : QRect();
    };
    b.windowMinimized = [](NativeWindow) { return minimized.load(); };
    // Each call makes a fresh grabber, so capture that starts again after a resize gets a buffer
    // of the new size.
    b.createWindowGrabber = [](NativeWindow w) -> IScreenGrabber* { return new FakeWindowGrabber(w); };
}

void TestVideoWindow::cleanupTestCase()
{
    captureBackends() = CaptureBackends();
}

void TestVideoWindow::windowIsCast()
{
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.4.30"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.4.30"), true, kWindow);
    QCOMPARE(sender.currentCaptureMode(), 2);
    QCOMPARE(sender.captureWidth(), 640);
    sender.startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 5, 5000);
    QCOMPARE(askedFor.load(), kWindow);
    QCOMPARE(sink.problems(), QStringList());
    QCOMPARE(sink.lastFrame().size(), QSize(640, 360));
    QVERIFY(VideoSink::psnr(sink.lastFrame(), solid(640, 360, 0x3070c0)) > 35);
    sender.stopMirror();
    delete sender.fpsText;
}

// A minimised window shrinks: the worker pauses itself and says so once; no
// packets until the session resumes, then a new stream at the window's size.
void TestVideoWindow::minimisedWindowPausesOnce()
{
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.4.31"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.4.31"), true, kWindow);
    sender.startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 3, 5000);

    // Set before the size, so code that has seen the shrunken window and then asks is told that it
    // is minimised.
    minimized = true;
    windowWidth = 160;
    windowHeight = 28;
    QTRY_VERIFY_WITH_TIMEOUT(sender.windowMinimized.load(), 3000);
    QVERIFY(sender.isMirrorPaused());
    sender.windowMinimized = false; // the session reads and clears it
    // Packets already on their way get 200 ms to arrive before the count is taken; then it must
    // stand still for 800 ms.
    QTest::qWait(200);
    const int paused = sink.packets().size();
    QTest::qWait(800);
    QCOMPARE(sink.packets().size(), paused);
    QVERIFY(!sender.windowMinimized.load()); // reported once, not every round

    // The window's new state is complete before resumeMirror, so the new stream begins at 800x600
    // in the new colour.
    minimized = false;
    windowWidth = 800;
    windowHeight = 600;
    windowColor = 0xc03030;
    sender.resumeMirror();
    // The first CONFIG came with startMirror; a second one shows that resuming began a new stream.
    QTRY_VERIFY_WITH_TIMEOUT(sink.count(VIDEO_PACKET_CONFIG) >= 2 && sink.decodedFrames() >= 6, 5000);
    QCOMPARE(sink.lastFrame().size(), QSize(800, 600));
    QVERIFY(VideoSink::psnr(sink.lastFrame(), solid(800, 600, 0xc03030)) > 35);
    QCOMPARE(sink.problems(), QStringList());
    // Pausing for a minimised window is not an error, so the status stays 0.
    QCOMPARE(sender.status.load(), 0);
    sender.stopMirror();
    delete sender.fpsText;
    windowWidth = 640;
    windowHeight = 360;
    windowColor = 0x3070c0;
}

QTEST_MAIN(TestVideoWindow)
#include "tst_video_window.moc"
