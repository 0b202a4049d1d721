// Desktop duplication on X11: the pointer-shape rules and the scaled copy as
// tables; on Xvfb, a still screen repeats the previous frame without a new
// copy, a change arrives at once, a pointer move is drawn without a copy,
// the capture worker takes this path and falls back to the plain grabber
// when it fails. Both ways of copying (a shared pixmap with a marker pixel,
// and GetImage) give the same pixels for any set of areas, also when the
// pixmap's memory is the frame itself.
#include "capture/IScreenGrabber.h"
#include "capture/capturebackends.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_namager.h"
#include "capture/pointershape.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11duplication.h"

#include <QCursor>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QMutex>
#include <QScreen>
#include <QWidget>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>

Q_DECLARE_METATYPE(PointerShape)

namespace {

// A monochrome shape of one pixel: AND bit a, XOR bit x.
PointerShape mono(bool a, bool x)
{
    PointerShape s;
    s.type = PointerShape::Monochrome;
    s.width = 1;
    s.height = 2;
    s.pitch = 1;
    s.data = {uint8_t(a ? 0x80 : 0), uint8_t(x ? 0x80 : 0)};
    return s;
}

PointerShape colour(int type, int w, int h, uint32_t v, int pitch = -1)
{
    PointerShape s;
    s.type = type;
    s.width = w;
    s.height = h;
    s.pitch = pitch < 0 ? w * 4 : pitch;
    s.data.resize(size_t(s.pitch) * h);
    for (size_t i = 0; i + 4 <= s.data.size(); i += 4)
        memcpy(&s.data[i], &v, 4);
    return s;
}

class Painted : public QWidget {
public:
    Painted() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}
    QColor fill = Qt::darkCyan;
    bool mosaic = false; // a different colour in every 7 x 5 cell

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), fill);
        p.fillRect(QRect(200, 200, 400, 300), Qt::white);
        if (mosaic)
            for (int y = 0; y < height(); y += 5)
                for (int x = 0; x < width(); x += 7)
                    p.fillRect(x, y, 7, 5, QColor::fromRgb(0xFF000000u | ((x * 2654435761u) ^ (y * 40503u))));
    }
};

QImage asImage(const unsigned char* px, int w, int h)
{
    return QImage(px, w, h, w * 4, QImage::Format_RGB32).copy();
}

std::atomic<int> duplicationGrabbers{0};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stands between the capture worker and its duplication grabber and notes
// when a capture came back with a fresh copy of the screen: how soon a
// change is taken, apart from how long coding and sending take on a loaded
// machine.
class CopyClock : public IScreenGrabber {
public:
    explicit CopyClock(desktop_dxgicapture* grabber) : inner(grabber) {}
    const unsigned char* capture() override
    {
        const unsigned char* px = inner->capture();
        const DuplicationManager* engine = inner->duplicationEngine();
        const int grabs = engine ? engine->grabCount() : lastGrabs;
        if (grabs != lastGrabs) {
            lastGrabs = grabs;
            QMutexLocker lock(&mutex);
            copies.append(nowMs());
        }
        return px;
    }
    unsigned char* frameBuffer() override { return inner->frameBuffer(); }
    int bufferSize() override { return inner->bufferSize(); }
    void setDrawCursor(bool enabled) override { inner->setDrawCursor(enabled); }
    bool changedArea(QRect* area) override { return inner->changedArea(area); }
    bool sleepUntil(std::chrono::steady_clock::time_point until, double fraction) override
    {
        return inner->sleepUntil(until, fraction);
    }
    void setStillSettled(bool settled) override { inner->setStillSettled(settled); }

    // The first copy at or after `since`, -1 when none yet.
    static qint64 firstCopySince(qint64 since)
    {
        QMutexLocker lock(&mutex);
        for (qint64 at : copies) {
            if (at >= since)
                return at;
        }
        return -1;
    }

private:
    std::unique_ptr<desktop_dxgicapture> inner;
    int lastGrabs = -1;
    static QMutex mutex;
    static QList<qint64> copies;
};
QMutex CopyClock::mutex;
QList<qint64> CopyClock::copies;

// The capture worker's duplication grabbers, counted and clocked.
IScreenGrabber* clockedGrabber(int mode)
{
    ++duplicationGrabbers;
    IScreenGrabber* g = defaultCaptureBackends().createDuplicationGrabber(mode);
    return g ? new CopyClock(static_cast<desktop_dxgicapture*>(g)) : nullptr;
}

} // namespace

class TestSourcesDuplication : public QObject {
    Q_OBJECT
    Painted screen;

    // After each pause, the whole screen turns red or blue; once the sink
    // shows it, how long after the change the worker copied the screen goes
    // into *delays, which comes back sorted.
    void flipAndClock(VideoSink& sink, const QList<int>& pausesMs, QList<qint64>* delays)
    {
        for (int round = 0; round < pausesMs.size(); ++round) {
            QTest::qWait(pausesMs.at(round));
            const bool red = round % 2 == 0;
            screen.fill = red ? QColor(200, 30, 30) : QColor(30, 30, 200);
            const qint64 changed = nowMs();
            screen.repaint();
            QGuiApplication::sync();
            QTRY_VERIFY_WITH_TIMEOUT(red ? QColor(sink.lastFrame().pixel(1000, 800)).red() > 150
                                         : QColor(sink.lastFrame().pixel(1000, 800)).blue() > 150,
                                     5000);
            const qint64 copied = CopyClock::firstCopySince(changed);
            QVERIFY(copied >= 0);
            *delays << copied - changed;
        }
        std::sort(delays->begin(), delays->end());
    }

private slots:
    void initTestCase();
    void pointerShapes_data();
    void pointerShapes();
    void scaledCopyFits_data();
    void scaledCopyFits();
    void copyMethodsAgree_data();
    void copyMethodsAgree();
    void engineStopsAtOnce();
    void stillScreenRepeatsWithoutCopy();
    void onlyWhatChangedIsCopied_data();
    void onlyWhatChangedIsCopied();
    void workerTakesThePathAndChangesArriveAtOnce();
    void settledPictureRepeatsLessOften();
    void largeChangeEndsTheSleep_data();
    void largeChangeEndsTheSleep();
    void largeChangeBesideASmallOneIsNotHeldBack();
    void forcedFailureFallsBack();
};

void TestSourcesDuplication::initTestCase()
{
    QVERIFY(desktop_dxgicapture::available());
    screen.setGeometry(QGuiApplication::primaryScreen()->geometry());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
}

void TestSourcesDuplication::pointerShapes_data()
{
    QTest::addColumn<PointerShape>("shape");
    QTest::addColumn<uint32_t>("before");
    QTest::addColumn<uint32_t>("after");
    QTest::newRow("mono AND 0 XOR 1 inverts black") << mono(false, true) << 0xFF000000u << 0xFFFFFFFFu;
    QTest::newRow("mono AND 1 XOR 0 keeps") << mono(true, false) << 0xFF123456u << 0xFF123456u;
    QTest::newRow("mono AND 0 XOR 0 blackens") << mono(false, false) << 0xFF123456u << 0xFF000000u;
    QTest::newRow("mono AND 1 XOR 1 inverts") << mono(true, true) << 0xFF123456u << 0xFFEDCBA9u;
    QTest::newRow("masked, top byte set: XOR") << colour(4, 1, 1, 0xFF00FF00u) << 0xFF0000FFu << 0xFF00FFFFu;
    QTest::newRow("masked, top byte 0: replaces") << colour(4, 1, 1, 0x00ABCDEFu) << 0xFF0000FFu << 0x00ABCDEFu;
    QTest::newRow("colour opaque") << colour(2, 1, 1, 0xFF102030u) << 0xFFFFFFFFu << 0xFF102030u;
    QTest::newRow("colour transparent") << colour(2, 1, 1, 0x00102030u) << 0xFF445566u << 0xFF445566u;
    QTest::newRow("256 x 256 is never drawn") << colour(4, 256, 256, 0x00FFFFFFu) << 0xFF000000u << 0xFF000000u;
    QTest::newRow("pitch shorter than a row") << colour(4, 4, 4, 0x00FFFFFFu, 8) << 0xFF000000u << 0xFF000000u;
    PointerShape shortData = colour(4, 4, 4, 0x00FFFFFFu);
    shortData.data.resize(20);
    QTest::newRow("data shorter than its rows") << shortData << 0xFF000000u << 0xFF000000u;
    PointerShape unknown = colour(3, 1, 1, 0x00FFFFFFu);
    QTest::newRow("unknown type") << unknown << 0xFF000000u << 0xFF000000u;
}

void TestSourcesDuplication::pointerShapes()
{
    QFETCH(PointerShape, shape);
    QFETCH(uint32_t, before);
    QFETCH(uint32_t, after);
    // A 3 x 3 frame with guards around it; the shape at the centre.
    std::vector<uint32_t> buf(9 + 2, 0xDEADBEEFu);
    uint32_t* frame = buf.data() + 1;
    std::fill(frame, frame + 9, before);
    drawPointerShape(frame, 3, 3, shape, 1, 1);
    QCOMPARE(frame[4], after);
    QCOMPARE(buf.front(), 0xDEADBEEFu);
    QCOMPARE(buf.back(), 0xDEADBEEFu);
    // Off every edge: clipped, nothing outside the frame is touched.
    for (const QPoint at : {QPoint(-1, -1), QPoint(2, 2), QPoint(-200, 1), QPoint(1, 5000)})
        drawPointerShape(frame, 3, 3, shape, at.x(), at.y());
    QCOMPARE(buf.front(), 0xDEADBEEFu);
    QCOMPARE(buf.back(), 0xDEADBEEFu);
}

void TestSourcesDuplication::scaledCopyFits_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("wide into full HD") << QSize(3840, 1080) << QSize(1920, 1080) << QSize(1920, 540);
    QTest::newRow("tall into wide") << QSize(1080, 1920) << QSize(1920, 1080) << QSize(607, 1080);
    QTest::newRow("wide into tall") << QSize(1920, 1080) << QSize(100, 400) << QSize(100, 56);
    QTest::newRow("same shape, half size") << QSize(200, 100) << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(7, 3) << QSize(3, 3);
}

void TestSourcesDuplication::scaledCopyFits()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(QSize, picture);
    std::vector<uint32_t> src(size_t(source.width()) * source.height(), 0xFF00FF00u);
    std::vector<uint32_t> dst(size_t(target.width()) * target.height() + 1, 0x12345678u);
    scaleNearestFit(src.data(), source.width(), source.height(), dst.data(), target.width(), target.height());
    QCOMPARE(dst.back(), 0x12345678u); // never past the buffer
    int w = 0, h = 0;
    for (int x = 0; x < target.width() && dst[size_t(x)] == 0xFF00FF00u; ++x)
        ++w;
    for (int y = 0; y < target.height() && dst[size_t(y) * target.width()] == 0xFF00FF00u; ++y)
        ++h;
    QCOMPARE(QSize(w, h), picture);
    if (h < target.height())
        QCOMPARE(dst[size_t(h) * target.width()], 0xFF000000u); // the rest is black
}

void TestSourcesDuplication::copyMethodsAgree_data()
{
    QTest::addColumn<QVector<QRect>>("areas");
    QTest::newRow("whole screen") << QVector<QRect> {QRect(0, 0, 1920, 1080)};
    QTest::newRow("odd area") << QVector<QRect> {QRect(101, 37, 333, 221)};
    QTest::newRow("two halves") << QVector<QRect> {QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)};
    QTest::newRow("apart, black between") << QVector<QRect> {QRect(10, 10, 100, 90), QRect(1500, 900, 419, 179)};
    QTest::newRow("one row") << QVector<QRect> {QRect(0, 1079, 1920, 1)};
}

void TestSourcesDuplication::copyMethodsAgree()
{
    QFETCH(QVector<QRect>, areas);
    screen.mosaic = true;
    screen.repaint();
    QGuiApplication::sync();
    QTest::qWait(100);
    const std::vector<QRect> list(areas.begin(), areas.end());
    QRect united;
    for (const QRect& a : list)
        united = united.united(a);
    const size_t bytes = size_t(united.width()) * united.height() * 4;

    platform::X11Duplication pixmap, getImage;
    QVERIFY(pixmap.init());
    QVERIFY(getImage.init());
    QCOMPARE(pixmap.copyMethod(), platform::X11Duplication::SharedPixmap); // Xvfb offers shared pixmaps
    getImage.setCopyMethod(platform::X11Duplication::GetImage);
    // A small copy first, so the pixmap has to grow for the areas.
    std::vector<unsigned char> small(16 * 16 * 4);
    QCOMPARE(pixmap.acquire({QRect(3, 3, 16, 16)}, small.data(), 0, true), platform::X11Duplication::NewFrame);
    std::vector<unsigned char> a(bytes, 0x55), b(bytes, 0xAA);
    QCOMPARE(pixmap.acquire(list, a.data(), 0, true), platform::X11Duplication::NewFrame);
    QCOMPARE(getImage.acquire(list, b.data(), 0, true), platform::X11Duplication::NewFrame);
    QVERIFY(a == b);
    // Straight into the shared memory the server copies into.
    unsigned char* shared = pixmap.sharedFrame(united.width(), united.height());
    QVERIFY(shared);
    QCOMPARE(pixmap.acquire(list, shared, 0, true), platform::X11Duplication::NewFrame);
    QVERIFY(memcmp(shared, b.data(), bytes) == 0);
    // Areas of another size never land in it.
    QCOMPARE(pixmap.acquire({QRect(0, 0, 8, 8)}, shared, 0, true), platform::X11Duplication::Error);
    const QRect taller(united.x(), united.y() > 0 ? united.y() - 1 : united.y(), united.width(),
                       united.height() + 1);
    if (taller.bottom() < 1080)
        QCOMPARE(pixmap.acquire({taller}, shared, 0, true), platform::X11Duplication::Error);
    // And it is the screen: a cell of the mosaic at both corners of the
    // first area.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.mosaic = false;
    screen.repaint();
    const QRect& first = list.front();
    const QImage got = asImage(a.data(), united.width(), united.height());
    for (const QPoint& p : {QPoint(0, 0), QPoint(first.width() - 1, first.height() - 1)}) {
        const QPoint at = first.topLeft() - united.topLeft() + p;
        QCOMPARE(QColor(got.pixel(at)), QColor(shot.pixel(first.topLeft() + p)));
    }
}

// The reader and watcher threads end with the engine, whatever they wait on.
void TestSourcesDuplication::engineStopsAtOnce()
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i) {
        platform::X11Duplication d;
        QVERIFY(d.init());
        std::vector<unsigned char> px(64 * 64 * 4);
        QCOMPARE(d.acquire({QRect(0, 0, 64, 64)}, px.data(), 0), platform::X11Duplication::NewFrame);
        if (i % 2)
            QCOMPARE(d.acquire({QRect(0, 0, 64, 64)}, px.data(), 30), platform::X11Duplication::Timeout);
    }
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
}

void TestSourcesDuplication::stillScreenRepeatsWithoutCopy()
{
    QCursor::setPos(100, 100);
    screen.fill = Qt::darkCyan;
    screen.update();
    QTest::qWait(200);
    desktop_dxgicapture g(true);
    g.setDrawCursor(true);
    const unsigned char* px = g.capture(); // the first frame comes at once
    QVERIFY(px);
    QCOMPARE(g.bufferSize(), 1920 * 1080 * 4);
    QCOMPARE(QColor(asImage(px, 1920, 1080).pixel(1000, 800)), QColor(Qt::darkCyan));
    // The pointer, which the first copy may not know of yet, and damage that
    // setting the scene up may still report.
    px = g.capture();
    QVERIFY(px);
    const QImage first = asImage(px, 1920, 1080);
    const int grabs = g.duplicationEngine()->grabCount();

    // Nothing moves: the previous frame comes back after the wait, no copy.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i) {
        px = g.capture();
        QVERIFY(px);
    }
    QVERIFY2(t.elapsed() >= 3 * DuplicationManager::kWaitMs - 30, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(g.duplicationEngine()->grabCount(), grabs);
    QCOMPARE(asImage(px, 1920, 1080), first);

    // The pointer moves: drawn anew at once, still without a copy.
    QCursor::setPos(1000, 800);
    t.restart();
    px = g.capture();
    QVERIFY(t.elapsed() < DuplicationManager::kWaitMs);
    QCOMPARE(g.duplicationEngine()->grabCount(), grabs);
    QVERIFY(asImage(px, 1920, 1080).pixel(1001, 801) != first.pixel(1001, 801));
    QCOMPARE(asImage(px, 1920, 1080).pixel(100, 100), first.pixel(500, 700)); // the old pointer is gone

    // The screen changes: copied at once.
    QCursor::setPos(10, 10);
    g.capture();
    screen.fill = Qt::darkMagenta;
    screen.repaint();
    QGuiApplication::sync();
    t.restart();
    QImage now;
    for (int i = 0; i < 5; ++i) {
        px = g.capture();
        now = asImage(px, 1920, 1080);
        if (QColor(now.pixel(1000, 800)) == QColor(Qt::darkMagenta))
            break;
    }
    QCOMPARE(QColor(now.pixel(1000, 800)), QColor(Qt::darkMagenta));
    QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    QVERIFY(g.duplicationEngine()->grabCount() > grabs);
}

void TestSourcesDuplication::onlyWhatChangedIsCopied_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("pointerBefore");
    QTest::addColumn<QPoint>("pointerAfter");
    QTest::addColumn<bool>("pointerDrawnAfter");
    QTest::newRow("pointer far away") << QRect(1800, 1000, 48, 48) << QPoint(300, 300) << QPoint(300, 300) << true;
    QTest::newRow("pointer leaves the area") << QRect(700, 600, 100, 80) << QPoint(720, 610) << QPoint(1200, 100) << true;
    QTest::newRow("pointer moves into the area") << QRect(700, 600, 100, 80) << QPoint(100, 900) << QPoint(790, 670)
                                                 << true;
    QTest::newRow("pointer across the edge") << QRect(193, 191, 37, 5) << QPoint(185, 185) << QPoint(222, 193) << true;
    // What lay under the pointer changes while it is no longer drawn.
    QTest::newRow("pointer no longer drawn") << QRect(1800, 1000, 48, 48) << QPoint(720, 610) << QPoint(720, 610)
                                             << false;
}

// A small change costs a small copy, and the frame is still the screen:
// what the copy leaves out is as it was, the pointer only where it is now.
void TestSourcesDuplication::onlyWhatChangedIsCopied()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, pointerBefore);
    QFETCH(QPoint, pointerAfter);
    QFETCH(bool, pointerDrawnAfter);
    screen.fill = Qt::darkCyan;
    screen.repaint();
    QGuiApplication::sync();
    QCursor::setPos(pointerBefore);
    desktop_dxgicapture g(true);
    g.setDrawCursor(true);
    for (int i = 0; i < 3; ++i) // the pointer known and drawn, the scene's damage taken
        QVERIFY(g.capture());
    if (!pointerDrawnAfter) {
        g.setDrawCursor(false);
        screen.fill = Qt::darkMagenta;
        screen.repaint(QRect(pointerBefore - QPoint(30, 30), QSize(60, 60)));
        QGuiApplication::sync();
        QVERIFY(g.capture());
    }

    screen.fill = Qt::darkMagenta;
    screen.repaint(area);
    QCursor::setPos(pointerAfter);
    QGuiApplication::sync();
    QRect changed;
    const unsigned char* px = nullptr;
    QRect seen;
    for (int i = 0; i < 10 && !seen.contains(area); ++i) {
        px = g.capture();
        QVERIFY(px);
        QVERIFY(g.changedArea(&changed));
        seen = seen.united(changed);
    }
    const QString where = QStringLiteral("%1,%2 %3x%4").arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height());
    QVERIFY2(seen.contains(area), qPrintable(where));
    QVERIFY2(seen.width() * seen.height() < 1920 * 1080 / 4 || !pointerDrawnAfter, qPrintable(where));
    QThread::msleep(30); // the pointer watcher has seen the last move
    px = g.capture();
    const QImage partly = asImage(px, 1920, 1080);

    desktop_dxgicapture fresh(true);
    fresh.setDrawCursor(pointerDrawnAfter);
    QVERIFY(fresh.capture());
    QThread::msleep(30);
    const QImage whole = asImage(fresh.capture(), 1920, 1080);
    QCOMPARE(QColor(whole.pixel(area.center())), QColor(Qt::darkMagenta));
    QCOMPARE(partly, whole);
}

void TestSourcesDuplication::workerTakesThePathAndChangesArriveAtOnce()
{
    captureBackends().createDuplicationGrabber = clockedGrabber;
    QCursor::setPos(5, 5);
    screen.fill = Qt::darkGreen;
    screen.repaint();
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.13.2"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.13.2"), false, 0);
    sender.setDrawCursor(true);
    sender.startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 3, 5000);
    QCOMPARE(duplicationGrabbers.load(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(QColor(sink.lastFrame().pixel(1000, 800)).green() > 80, true, 3000);

    // A change is taken within about one frame interval (50 ms); without
    // damage the worker would have waited up to 200 ms. Timed where the
    // worker copies the screen: coding, sending and decoding take what a
    // loaded machine gives them and are not the point here.
    QList<qint64> delays;
    flipAndClock(sink, {300, 300, 300, 300, 300}, &delays);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(delays.at(2) <= 50 + 25, qPrintable(QStringLiteral("median %1 ms").arg(delays.at(2))));
    QCOMPARE(sink.problems(), QStringList());
    sender.stopMirror();
    delete sender.fpsText;
}

// Once the encoder has nothing left to refine, a still picture is repeated
// every 200 ms instead of every 100; any change, the pointer's too, brings
// the short wait back. The capture worker settles by itself on a still
// screen.
void TestSourcesDuplication::settledPictureRepeatsLessOften()
{
    QCursor::setPos(10, 10);
    screen.fill = Qt::darkCyan;
    screen.repaint();
    QGuiApplication::sync();
    {
        desktop_dxgicapture g(true);
        g.setDrawCursor(true);
        for (int i = 0; i < 3; ++i)
            QVERIFY(g.capture());
        DuplicationManager* engine = g.duplicationEngine();
        QCOMPARE(engine->repeatWaitMs(), DuplicationManager::kWaitMs);
        g.setStillSettled(true);
        QElapsedTimer t;
        t.start();
        QVERIFY(g.capture());
        QVERIFY(g.capture());
        QVERIFY2(t.elapsed() >= 2 * DuplicationManager::kSettledWaitMs - 30, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(engine->repeatWaitMs(), DuplicationManager::kSettledWaitMs);
        QCursor::setPos(400, 300);
        QThread::msleep(30);
        QVERIFY(g.capture());
        QCOMPARE(engine->repeatWaitMs(), DuplicationManager::kWaitMs);
        g.setStillSettled(true);
        screen.fill = Qt::darkMagenta;
        screen.repaint(QRect(500, 500, 40, 40));
        QGuiApplication::sync();
        QRect changed;
        for (int i = 0; i < 5 && changed.isEmpty(); ++i) {
            QVERIFY(g.capture());
            QVERIFY(g.changedArea(&changed));
        }
        QVERIFY(!changed.isEmpty());
        QCOMPARE(engine->repeatWaitMs(), DuplicationManager::kWaitMs);
    }

    captureBackends().createDuplicationGrabber = clockedGrabber;
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.13.5"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.13.5"), false, 0);
    sender.setDrawCursor(true);
    sender.startMirror();
    const auto stop = qScopeGuard([&] {
        sender.stopMirror();
        delete sender.fpsText;
    });
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 2, 5000);
    QTest::qWait(1500); // refined and settled
    const uint32_t before = sender.framesSent.load();
    QTest::qWait(2000);
    const int sent = int(sender.framesSent.load() - before);
    // Ten a second would be the unsettled rate.
    QVERIFY2(sent >= 6 && sent <= 13, qPrintable(QString::number(sent)));
    QCOMPARE(sink.problems(), QStringList());
}

void TestSourcesDuplication::largeChangeEndsTheSleep_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("wakes");
    QTest::newRow("nothing changes") << QRect() << false;
    QTest::newRow("a small square") << QRect(1800, 1000, 48, 48) << false;
    QTest::newRow("just under an eighth") << QRect(0, 0, 960, 269) << false;
    QTest::newRow("an eighth of the screen") << QRect(0, 0, 960, 270) << true;
    QTest::newRow("the whole screen") << QRect(0, 0, 1920, 1080) << true;
}

// The frame-interval sleep ends early for a change that spans at least the
// given part of the screen, and takes nothing: the next capture copies it.
void TestSourcesDuplication::largeChangeEndsTheSleep()
{
    QFETCH(QRect, area);
    QFETCH(bool, wakes);
    QCursor::setPos(10, 10);
    screen.fill = Qt::darkCyan;
    screen.repaint();
    QGuiApplication::sync();
    desktop_dxgicapture g(true);
    for (int i = 0; i < 3; ++i) // the scene's own damage taken
        QVERIFY(g.capture());
    if (!area.isEmpty()) {
        screen.fill = Qt::darkMagenta;
        screen.repaint(area);
        QGuiApplication::sync();
    }
    const auto start = std::chrono::steady_clock::now();
    const bool woke = g.sleepUntil(start + std::chrono::milliseconds(400), 1.0 / 8);
    const auto slept =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    QCOMPARE(woke, wakes);
    if (wakes)
        QVERIFY2(slept < 300, qPrintable(QString::number(slept)));
    else
        QVERIFY2(slept >= 395, qPrintable(QString::number(slept)));
    if (area.isEmpty())
        return;
    QRect seen, changed;
    for (int i = 0; i < 10 && !seen.contains(area); ++i) {
        QVERIFY(g.capture());
        QVERIFY(g.changedArea(&changed));
        seen = seen.united(changed);
    }
    QVERIFY(seen.contains(area));
}

// Beside a small square that changes all the time (a spinner), a change of
// the whole screen is copied when it comes, not a frame interval after the
// square's last frame; the square alone keeps to the frame rate.
void TestSourcesDuplication::largeChangeBesideASmallOneIsNotHeldBack()
{
    captureBackends().createDuplicationGrabber = clockedGrabber;
    // Two frames a second: an interval of 500 ms, long enough to tell a
    // change copied at once from one that waited, on a busy machine too.
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    {
        QFile ini(settingsDir.filePath(QStringLiteral("Trelvo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Video]\nfps=2\n");
    }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(settingsDir.path()));
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.13.4"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.13.4"), false, 0);
    QDir::setCurrent(before);
    QCOMPARE(sender.settings().fps, 2);

    QCursor::setPos(5, 5);
    screen.fill = Qt::darkGreen;
    screen.repaint();
    Painted spinner;
    spinner.setGeometry(1860, 1020, 40, 40);
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    QTimer spin;
    int turns = 0;
    connect(&spin, &QTimer::timeout, &spinner, [&] {
        spinner.fill = ++turns % 2 ? Qt::yellow : Qt::black;
        spinner.repaint();
    });
    spin.start(30);
    sender.startMirror();
    const auto stop = qScopeGuard([&] {
        sender.stopMirror();
        delete sender.fpsText;
    });
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 2, 5000);

    // The square alone: two frames a second.
    const qint64 alone = nowMs();
    QTest::qWait(2000);
    int frames = 0;
    for (qint64 at = CopyClock::firstCopySince(alone); at >= 0; at = CopyClock::firstCopySince(at + 1))
        ++frames;
    QVERIFY2(frames >= 3 && frames <= 5, qPrintable(QString::number(frames)));

    // Whole-screen changes at different points of the interval.
    QList<qint64> delays;
    flipAndClock(sink, {610, 740, 870, 1000}, &delays);
    spin.stop();
    if (QTest::currentTestFailed())
        return;
    qInfo() << "copied after" << delays << "ms";
    // Waiting out the interval would take 250 ms on average.
    QVERIFY2(delays.at(2) <= 100, qPrintable(QStringLiteral("delays %1 %2 %3 %4 ms")
                                                 .arg(delays.at(0)).arg(delays.at(1)).arg(delays.at(2)).arg(delays.at(3))));
    QCOMPARE(sink.problems(), QStringList());
}

// Last: the fall-back is for the rest of the process.
void TestSourcesDuplication::forcedFailureFallsBack()
{
    DuplicationManager::failInits = 1000000;
    duplicationGrabbers = 0;
    screen.fill = Qt::darkYellow;
    screen.repaint();
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.13.3"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.13.3"), false, 0);
    sender.startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 5, 8000);
    QCOMPARE(duplicationGrabbers.load(), 1);
    QCOMPARE(QColor(sink.lastFrame().pixel(1000, 800)).red() > 100, true);
    sender.stopMirror();
    sender.startMirror(); // the plain grabber from now on
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 8, 8000);
    QCOMPARE(duplicationGrabbers.load(), 1);
    sender.stopMirror();
    delete sender.fpsText;
    DuplicationManager::failInits = 0;
}

QTEST_MAIN(TestSourcesDuplication)
#include "tst_sources_duplication.moc"
