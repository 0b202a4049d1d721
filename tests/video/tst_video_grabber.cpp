// The screen grabber on a real X server (Xvfb): pixels, pointer, fallback.
#include "capture/desktop_dccapture.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11grabber.h"
#include "platform/x11screen.h"
#include "screen_fixture.h"

#include <QtTest>

using namespace screenfixture;

// Compares frames grabbed from a live 1920x1080 X screen, pixel for pixel, with a known picture
// that a window keeps on that screen. initTestCase shows the picture once and waits until a grab
// without pointer equals it, so a later difference comes from the grabber and not from slow
// painting. The cases share the picture, the window and the server's one pointer, so a case that
// expects the pointer in its frame places it first. Those expected frames are made by withCursor
// from the same picture.
class TestVideoGrabber : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutIsTheScreen();
    void frameIsTheScreen();
    void cursor_data();
    void cursor();
    void newGrabberDrawsCursor();
    void hiddenCursorNotDrawn();
    void getImageFallbackMatches();
    void cleanupTestCase();

private:
    QImage grab(desktop_dccapture& g);
    QImage picture;
    PatternWindow* window = nullptr;
};

void TestVideoGrabber::initTestCase()
{
    picture = pattern(1920, 1080);
    window = new PatternWindow(picture);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCursor::setPos(300, 300);
    desktop_dccapture g(true);
    // A new grabber draws the pointer, so it is switched off here to compare with the bare
    // picture.
    g.setDrawCursor(false);
    // Wait until the window has really been painted on the server.
    QTRY_VERIFY_WITH_TIMEOUT(grab(g) == picture, 5000);
}

void TestVideoGrabber::cleanupTestCase()
{
    delete window;
}

// Gives a null image when capture() fails, which does not equal the picture, so the repeating
// checks just try again. copy() gives the result pixels of its own, apart from the grabber's
// buffer.
QImage TestVideoGrabber::grab(desktop_dccapture& g)
{
    const unsigned char* p = g.capture();
    if (!p)
        return QImage();
    // Compare as RGB: the fourth byte is not used.
    return bufferImage(p, 1920, 1080).copy().convertToFormat(QImage::Format_RGB32);
}

void TestVideoGrabber::layoutIsTheScreen()
{
    platform::ScreenLayout layout;
    QVERIFY(platform::currentScreenLayout(&layout));
    QCOMPARE(layout.count, 1);
    QCOMPARE(layout.primaryRect(), QRect(0, 0, 1920, 1080));
    QVERIFY(layout.extendedRect().isEmpty());
    QCOMPARE(layout.virtualDesktop, QRect(0, 0, 1920, 1080));
}

void TestVideoGrabber::frameIsTheScreen()
{
    desktop_dccapture g(true);
    // 1920 * 1080 pixels of 4 bytes each.
    QCOMPARE(g.bufferSize(), 8294400);
    g.setDrawCursor(false);
    const QImage frame = grab(g);
    QCOMPARE(frame.pixelColor(0, 0), QColor(10, 250, 10)); // first row is the top row
    QCOMPARE(frame, picture);
    // The pointer returned is the grabber's own buffer, so a caller must be done with one frame
    // before it asks for the next.
    QCOMPARE(static_cast<const void*>(g.capture()), static_cast<const void*>(g.frameBuffer()));
}

void TestVideoGrabber::cursor_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("middle") << QPoint(800, 500);
    QTest::newRow("top left corner, hot spot clipped") << QPoint(2, 3);
    QTest::newRow("bottom right corner") << QPoint(1918, 1079);
}

// The pointer image is drawn with its hot spot on the pointer position and
// clipped to the frame; nothing else changes.
void TestVideoGrabber::cursor()
{
    QFETCH(QPoint, pos);
    QCursor::setPos(pos);
    desktop_dccapture g(true);
    g.setDrawCursor(true);
    const QImage expected = withCursor(picture, pos);
    QTRY_COMPARE_WITH_TIMEOUT(grab(g), expected, 3000);
    // A grabber in use has the pointer watched on a thread: a move shows.
    const QPoint moved(pos.x() > 960 ? pos.x() - 300 : pos.x() + 300, pos.y());
    // From x = 800 the pointer goes to 1100 and from 2 to 302; 1918 lies right of 960 and goes
    // back to 1618, so the target stays on the screen.
    QCursor::setPos(moved);
    QTRY_COMPARE_WITH_TIMEOUT(grab(g), withCursor(picture, moved), 3000);
    g.setDrawCursor(false);
    QCOMPARE(grab(g), picture);
}

void TestVideoGrabber::newGrabberDrawsCursor()
{
    QCursor::setPos(640, 360);
    desktop_dccapture g(true);
    QVERIFY(g.drawsCursor());
    QTRY_COMPARE_WITH_TIMEOUT(grab(g), withCursor(picture, QPoint(640, 360)), 3000);
}

void TestVideoGrabber::hiddenCursorNotDrawn()
{
    QCursor::setPos(700, 400);
    window->setCursor(Qt::BlankCursor);
    desktop_dccapture g(true);
    QTRY_COMPARE_WITH_TIMEOUT(grab(g), picture, 3000);
    // The marker shape has to be back for the next case too, which expects the pointer in its
    // frames.
    window->setCursor(markerCursor());
    QTRY_COMPARE_WITH_TIMEOUT(grab(g), withCursor(picture, QPoint(700, 400)), 3000);
}

void TestVideoGrabber::getImageFallbackMatches()
{
    QCursor::setPos(100, 900);
    platform::X11ScreenGrabber shm(QRect(0, 0, 1920, 1080));
    platform::X11ScreenGrabber plain(QRect(0, 0, 1920, 1080), platform::X11ScreenGrabber::GetImageOnly);
    QVERIFY(shm.usesSharedMemory());
    QVERIFY(!plain.usesSharedMemory());
    QVERIFY(plain.isValid());
    QCOMPARE(plain.bufferSize(), 8294400);
    const QImage expected = withCursor(picture, QPoint(100, 900));
    QTRY_VERIFY_WITH_TIMEOUT(shm.grab(true) && bufferImage(shm.buffer(), 1920, 1080) == expected, 3000);
    QVERIFY(plain.grab(true));
    QCOMPARE(bufferImage(plain.buffer(), 1920, 1080), expected);
    // A part of the screen: the origin is subtracted.
    platform::X11ScreenGrabber part(QRect(50, 850, 200, 100));
    QVERIFY(part.grab(true));
    // The pointer at (100, 900) lies at (50, 50) in this part, so its shift is checked together
    // with that of the pixels.
    QCOMPARE(bufferImage(part.buffer(), 200, 100), expected.copy(50, 850, 200, 100));
}

QTEST_MAIN(TestVideoGrabber)
#include "tst_video_grabber.moc"
