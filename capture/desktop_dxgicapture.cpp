#include "capture/desktop_dxgicapture.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "platform/x11duplication.h"
#include "platform/x11screen.h"

#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <thread>

#include "capture/pointershape.h"

std::atomic<int> DuplicationManager::failInits{0};

namespace {
long long monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

DuplicationManager::DuplicationManager() = default;
DuplicationManager::~DuplicationManager() = default;

int DuplicationManager::init()
{
    if (initialized)
        return Ok;
    if (failInits.load() > 0) {
        failInits.fetch_sub(1);
        return Failed;
    }
    std::unique_ptr<platform::X11Duplication> d(new platform::X11Duplication);
    if (!d->init()) {
        QLOG_DEBUG() << "duplication unavailable:" << d->errorText();
        return Failed;
    }
    dup = std::move(d);
    saveVirtualMonitorPosition();
    initialized = true;
    return Ok;
}

// Where the virtual monitor lies, for other programs; written only when it
// moved, so a failing engine that is rebuilt does not rewrite the file.
void DuplicationManager::saveVirtualMonitorPosition()
{
    const QRect v = platform::virtualMonitorRect();
    if (v.isEmpty())
        return;
    QSettings ini(mediaSettingsPath(), QSettings::IniFormat);
    if (ini.value(QStringLiteral("ExtendDesktopCoordinatesX")).toString() != QString::number(v.x()))
        ini.setValue(QStringLiteral("ExtendDesktopCoordinatesX"), v.x());
    if (ini.value(QStringLiteral("ExtendDesktopCoordinatesY")).toString() != QString::number(v.y()))
        ini.setValue(QStringLiteral("ExtendDesktopCoordinatesY"), v.y());
}

// Refills *out in place: once its capacity is there, a frame costs no heap.
void DuplicationManager::pickOutputs(std::vector<QRect>* out) const
{
    out->clear();
    platform::ScreenLayout layout;
    if (!platform::currentScreenLayout(&layout))
        return;
    for (int i = 0; i < layout.count; ++i) {
        const bool primary = i == layout.primary;
        if (sourceMode == 3 || (sourceMode == 1 && primary) || (sourceMode == 2 && !primary)) {
            out->push_back(layout.monitors[i]);
            if (sourceMode != 3)
                break;
        }
    }
}

int DuplicationManager::getOutputRect(QRect* rect)
{
    *rect = QRect();
    const int r = init();
    if (r != Ok)
        return r;
    pickOutputs(&outputs);
    for (const QRect& o : outputs)
        *rect = rect->united(o);
    return Ok;
}

unsigned char* DuplicationManager::sharedFrame(int w, int h)
{
    return init() == Ok ? dup->sharedFrame(w, h) : nullptr;
}

int DuplicationManager::grabCount() const
{
    return dup ? dup->grabCount() : 0;
}

void DuplicationManager::setDrawCursor(bool enabled)
{
    if (enabled != drawCursorEnabled)
        forceRedraw(); // a frame copied straight into place still shows the old choice
    drawCursorEnabled = enabled;
}

void DuplicationManager::forceRedraw()
{
    drawnX = drawnY = -1000000;
    if (copiesInPlace)
        cleanValid = false;
}

// A frame copied straight into place holds the pointer: what it covers is
// kept, so a pointer that moves over a still screen costs no copy.
void DuplicationManager::saveUnderPointer(const uint32_t* frame, int w, int h, int x, int y)
{
    dup->cursorCoverage(w, h, x, y, &under.x, &under.y, &under.w, &under.h);
    under.pixels.resize(static_cast<size_t>(under.w) * under.h);
    for (int row = 0; row < under.h; ++row)
        memcpy(under.pixels.data() + static_cast<size_t>(row) * under.w,
               frame + static_cast<size_t>(under.y + row) * w + under.x, static_cast<size_t>(under.w) * 4);
}

void DuplicationManager::restoreUnderPointer(uint32_t* frame, int w)
{
    for (int row = 0; row < under.h; ++row)
        memcpy(frame + static_cast<size_t>(under.y + row) * w + under.x,
               under.pixels.data() + static_cast<size_t>(row) * under.w, static_cast<size_t>(under.w) * 4);
    under.w = under.h = 0;
}

int DuplicationManager::copyOutputFrame(uint32_t* destination, const QRect& destinationRect)
{
    QRect u;
    if (getOutputRect(&u) != Ok) {
        QLOG_DEBUG() << "getoutputrect err";
        return Failed;
    }
    if (u.isEmpty() || outputs.empty())
        return Failed;
    const int dw = destinationRect.width(), dh = destinationRect.height();
    // The usual case, a frame of the monitors' own size, is copied straight
    // into it; a smaller or larger frame is composed from a clean copy.
    const bool inPlace = u.width() == dw && u.height() == dh;
    // The monitors changed under a frame that lies in the engine's shared
    // memory: a copy of the new size would move that memory. The previous
    // frame stands until the caller asks for one of the new size.
    if (!inPlace && dup->isSharedFrame(reinterpret_cast<unsigned char*>(destination)))
        return WaitTimeout;
    if (u != cleanRect || inPlace != copiesInPlace || (inPlace && destination != placedInto)) {
        if (inPlace)
            std::vector<unsigned char>().swap(clean);
        else
            clean.assign(static_cast<size_t>(u.width()) * u.height() * 4, 0);
        cleanRect = u;
        copiesInPlace = inPlace;
        placedInto = destination;
        cleanValid = false;
    }
    unsigned char* target = inPlace ? reinterpret_cast<unsigned char*>(destination) : clean.data();
    // A copy may take only what changed: the pointer drawn in place goes
    // first, or it would stay where the copy does not reach.
    QRect oldPointer;
    if (!cleanValid)
        under.w = under.h = 0; // a whole copy takes the old pointer away
    if (inPlace && cleanValid && under.w > 0) {
        oldPointer = QRect(under.x, under.y, under.w, under.h);
        restoreUnderPointer(destination, dw);
    }
    QRect copied;
    const platform::X11Duplication::Result r = dup->acquire(outputs, target, waitMs, !cleanValid, &copied);
    change = QRect(0, 0, dw, dh);
    if (r == platform::X11Duplication::Error) {
        cleanValid = false;
        return Failed;
    }
    if (r == platform::X11Duplication::NewFrame)
        cleanValid = true;
    if (!cleanValid)
        return Failed;
    int px = 0, py = 0;
    const bool pointerKnown = dup->pointer(&px, &py);
    if (inPlace)
        change = r == platform::X11Duplication::NewFrame ? copied.translated(-u.topLeft()) : QRect();
    auto drawPointer = [&](int x, int y) {
        saveUnderPointer(destination, dw, dh, x - u.x(), y - u.y());
        // The shape whose area was kept, even if the reader has just
        // heard of a new one: all it covers can be restored.
        dup->drawCursor(reinterpret_cast<unsigned char*>(destination), dw, dh, x - u.x(), y - u.y(), true);
    };
    // Nothing new on the screen and the pointer where it was drawn: the
    // previous frame stands (its pointer back in place).
    if (r == platform::X11Duplication::Timeout && px == drawnX && py == drawnY) {
        if (!oldPointer.isEmpty())
            drawPointer(drawnX, drawnY);
        return WaitTimeout;
    }

    if (inPlace) {
        const unsigned shapesBefore = dup->cursorShapes();
        if (drawCursorEnabled && pointerKnown)
            drawPointer(px, py);
        const QRect newPointer(under.x, under.y, under.w, under.h);
        // A pointer drawn again where it was, in the same shape, beside the
        // copy, changed nothing: left out, it keeps the change small.
        const bool samePointer = px == drawnX && py == drawnY && newPointer == oldPointer
            && dup->cursorShapes() == shapesBefore && shapesBefore == drawnShapes
            && !oldPointer.intersects(change);
        if (!samePointer)
            change = change.united(oldPointer).united(newPointer);
        drawnShapes = dup->cursorShapes();
    } else if (u.width() <= dw && u.height() <= dh) {
        for (int y = 0; y < u.height(); ++y)
            memcpy(destination + static_cast<size_t>(y) * dw, clean.data() + static_cast<size_t>(y) * u.width() * 4,
                   static_cast<size_t>(u.width()) * 4);
        if (drawCursorEnabled && pointerKnown)
            dup->drawCursor(reinterpret_cast<unsigned char*>(destination), dw, dh, px - u.x(), py - u.y());
    } else {
        scaleNearestFit(reinterpret_cast<const uint32_t*>(clean.data()), u.width(), u.height(), destination, dw, dh);
    }
    drawnX = px;
    drawnY = py;
    dup->markPointerDrawn(px, py);
    if (!change.isEmpty())
        waitMs = kWaitMs; // something new to refine
    return Ok;
}

// ---------------------------------------------------------------------------

desktop_dxgicapture::desktop_dxgicapture(bool primaryScreen)
    : engine(new DuplicationManager), sourceMode(primaryScreen ? 1 : 2)
{
    engine->setSourceMode(sourceMode);
}

desktop_dxgicapture::~desktop_dxgicapture() = default;

bool desktop_dxgicapture::available()
{
    return platform::X11Duplication::supported();
}

void desktop_dxgicapture::setDrawCursor(bool enabled)
{
    drawCursorEnabled = enabled;
    engine->setDrawCursor(enabled);
}

void desktop_dxgicapture::rebuildEngine()
{
    // A failing display must not cost a reconnect every frame.
    const long long now = monotonicMs();
    if (now - lastRebuildMs < 1000)
        return;
    lastRebuildMs = now;
    ++rebuildCount;
    if (frame != pixels.data()) { // the shared frame goes with the engine
        frame = nullptr;
        frameWidth = frameHeight = 0;
    }
    engine.reset(new DuplicationManager);
    engine->setSourceMode(sourceMode);
    engine->setDrawCursor(drawCursorEnabled);
}

bool DuplicationManager::waitForChange(std::chrono::steady_clock::time_point until, double fraction)
{
    // Before the first copy nothing is watched yet: a plain sleep.
    if (!dup || cleanRect.isEmpty()) {
        std::this_thread::sleep_until(until);
        return false;
    }
    const double area = static_cast<double>(cleanRect.width()) * cleanRect.height() * fraction;
    return dup->waitForChange(until, std::max(1LL, static_cast<long long>(area)));
}

const unsigned char* desktop_dxgicapture::capture()
{
    QRect r;
    const bool sized = engine->getOutputRect(&r) == DuplicationManager::Ok && !r.isEmpty();
    const bool fresh = sized && (r.width() != frameWidth || r.height() != frameHeight || !frame);
    if (fresh) {
        frameWidth = r.width();
        frameHeight = r.height();
        // The server copies straight into the frame where it can.
        frame = engine->sharedFrame(frameWidth, frameHeight);
        if (frame) {
            std::vector<unsigned char>().swap(pixels);
        } else {
            pixels.assign(static_cast<size_t>(frameWidth) * frameHeight * 4, 0);
            frame = pixels.data();
        }
    }
    if (sized) {
        const int result =
            engine->copyOutputFrame(reinterpret_cast<uint32_t*>(frame), QRect(0, 0, frameWidth, frameHeight));
        // The first copy goes too: a cast shows the screen at once, not at
        // its first change.
        if (result == DuplicationManager::Ok || result == DuplicationManager::WaitTimeout) {
            // A new frame buffer is all new.
            changed = fresh ? QRect(0, 0, frameWidth, frameHeight) : engine->lastChange();
            return frame;
        }
    }
    rebuildEngine();
    return nullptr;
}
