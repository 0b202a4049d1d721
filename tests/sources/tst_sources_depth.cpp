// Screens of other depths than 24: the conversion of 16-bit (565) and
// 30-bit (10-10-10) pixels as a table, and on an Xvfb of that depth (the
// test runs once per depth) the receiver gets the right picture from the
// plain grabber, from duplication and from the window grabber.
#include "capture/capturebackends.h"
#include "capture/desktop_namager.h"
#include "capture/desktop_pwcapture.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11pixels.h"

#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <cstring>

namespace {

// Covers the primary screen with a known picture for the whole run, so that whatever is captured
// can be compared with Qt's own grab of the same screen. The conversion table needs no screen
// contents and calls platform::convertToBgrx directly. The cast test runs a sender and a VideoSink
// over loopback and compares the last decoded frame, while the window test puts a second, smaller
// pattern on top and reads the grabber's pixels without a sender. The cast test changes the shared
// captureBackends() table before it creates its sender and resets it at the end.
class Pattern : public QWidget {
public:
    Pattern() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor c[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        // The extra pixel closes gaps left by integer division: at a width of 1920, bar 3 starts
        // at 822 and is 274 wide, but bar 4 starts at 1097, so column 1096 would stay unpainted.
        for (int i = 0; i < 7; ++i)
            p.fillRect(width() * i / 7, 0, width() / 7 + 1, height() * 2 / 3, c[i]);
        // The bars hold only 0 or 255 per channel; these in-between values also show an error in
        // scaling the channels.
        p.fillRect(0, height() * 2 / 3, width(), height() / 3, QColor(30, 60, 90));
    }
};

QImage screenNow()
{
    // Qt does both the grab and the conversion to 32 bits, so the reference does not depend on the
    // conversion under test.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestSourcesDepth : public QObject {
    Q_OBJECT
    Pattern pattern;

private slots:
    void initTestCase()
    {
        pattern.setGeometry(QGuiApplication::primaryScreen()->geometry());
        pattern.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pattern));
        // Parks the pointer at the lower left, outside the rectangle windowGrabber() compares.
        QCursor::setPos(5, 1075);
        qInfo("screen depth %d", QGuiApplication::primaryScreen()->depth());
    }

    void conversion_data()
    {
        QTest::addColumn<int>("bpp");
        QTest::addColumn<uint32_t>("r");
        QTest::addColumn<uint32_t>("g");
        QTest::addColumn<uint32_t>("b");
        QTest::addColumn<uint32_t>("pixel");
        QTest::addColumn<uint32_t>("bgrx");
        QTest::newRow("565 white") << 16 << 0xf800u << 0x07e0u << 0x001fu << 0xffffu << 0xffffffffu;
        QTest::newRow("565 red") << 16 << 0xf800u << 0x07e0u << 0x001fu << 0xf800u << 0xffff0000u;
        // Green is 0x0400 >> 5 = 32 of 63, and 32 * 255 / 63 rounds to 130 = 0x82; a bare shift to
        // 8 bits would give 0x80.
        QTest::newRow("565 mid green") << 16 << 0xf800u << 0x07e0u << 0x001fu << 0x0400u << 0xff008200u;
        QTest::newRow("565 black") << 16 << 0xf800u << 0x07e0u << 0x001fu << 0x0000u << 0xff000000u;
        QTest::newRow("30 white") << 32 << 0x3ff00000u << 0xffc00u << 0x3ffu << 0x3fffffffu << 0xffffffffu;
        QTest::newRow("30 blue") << 32 << 0x3ff00000u << 0xffc00u << 0x3ffu << 0x3ffu << 0xff0000ffu;
        QTest::newRow("30 half red") << 32 << 0x3ff00000u << 0xffc00u << 0x3ffu << 0x20000000u << 0xff800000u;
        // Here the pixel is expected unchanged, top byte 0 included, while the other rows expect
        // 0xff there.
        QTest::newRow("24 in 32") << 32 << 0xff0000u << 0xff00u << 0xffu << 0x00123456u << 0x00123456u;
    }

    void conversion()
    {
        QFETCH(int, bpp);
        QFETCH(uint32_t, r);
        QFETCH(uint32_t, g);
        QFETCH(uint32_t, b);
        QFETCH(uint32_t, pixel);
        QFETCH(uint32_t, bgrx);
        platform::PixelFormat f;
        f.bitsPerPixel = bpp;
        f.redMask = r;
        f.greenMask = g;
        f.blueMask = b;
        unsigned char src[8] = {};
        // Takes the low bytes of the value, which come first on a little-endian machine.
        memcpy(src, &pixel, size_t(bpp / 8));
        memcpy(src + bpp / 8, &pixel, size_t(bpp / 8));
        // Two pixels are converted; the third word is a guard that shows a write past the row.
        uint32_t out[3] = {0, 0, 0xdeadbeefu};
        platform::convertToBgrx(src, 2 * bpp / 8, f, reinterpret_cast<unsigned char*>(out), 2, 1);
        QCOMPARE(out[0], bgrx);
        QCOMPARE(out[1], bgrx);
        QCOMPARE(out[2], 0xdeadbeefu);
    }

    void castShowsTheScreen_data()
    {
        QTest::addColumn<bool>("duplication");
        QTest::newRow("plain grabber") << false;
        QTest::newRow("duplication") << true;
    }

    void castShowsTheScreen()
    {
        QFETCH(bool, duplication);
        if (!duplication)
            captureBackends().duplicationAvailable = nullptr;
        else
            captureBackends() = defaultCaptureBackends();
        // One address per depth and path: the two depth runs may run at once.
        const int depth = QGuiApplication::primaryScreen()->depth();
        // Depth 16 gives 132 and 133, depth 30 gives 160 and 161.
        const QString address = QStringLiteral("127.0.13.%1").arg(100 + 2 * depth + (duplication ? 1 : 0));
        VideoSink sink;
        QVERIFY2(sink.listen(QHostAddress(address)), qPrintable(sink.errorString()));
        desktop_namager sender(address, false, 0);
        sender.startMirror();
        QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 5, 10000);
        const double db = VideoSink::psnr(sink.lastFrame(), screenNow());
        // Saved before the PSNR check, so a failing run leaves its picture behind.
        sink.lastFrame().save(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots/sources-depth-%1-%2.png")
                                  .arg(QGuiApplication::primaryScreen()->depth())
                                  .arg(duplication ? "duplication" : "plain"));
        QVERIFY2(db > 30, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
        QCOMPARE(sink.problems(), QStringList());
        sender.stopMirror();
        delete sender.fpsText;
        // The plain row cleared an entry that later tests would otherwise still see cleared.
        captureBackends() = defaultCaptureBackends();
    }

    void windowGrabber()
    {
        Pattern window;
        window.setGeometry(300, 200, 640, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        desktop_pwcapture g(window.winId());
        g.setDrawCursor(false);
        const unsigned char* px = nullptr;
        QTRY_VERIFY((px = g.capture()) != nullptr);
        // A QImage over foreign memory does not own it; copy() keeps the pixels independent of the
        // grabber's buffer.
        const QImage got = QImage(px, 640, 360, 640 * 4, QImage::Format_RGB32).copy();
        const double db = VideoSink::psnr(got, screenNow().copy(300, 200, 640, 360));
        // Stricter than the cast's 30 dB, as no video coding lies in between.
        QVERIFY2(db > 35, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
    }
};

QTEST_MAIN(TestSourcesDepth)
#include "tst_sources_depth.moc"
