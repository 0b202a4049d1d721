#include "capture/desktop_dxgicapture.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "platform/x11duplication.h"
#include "platform/x11screen.h"

#include <QElapsedTimer>
#include <QSettings>

#include <cstring>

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
    const QRect v = platform::namedMonitorRect(platform::kVirtualMonitorName);
    if (v.isEmpty())
        return;
    QSettings ini(mediaSettingsPath(), QSettings::IniFormat);
    if (ini.value(QStringLiteral("ExtendDesktopCoordinatesX")).toString() != QString::number(v.x()))
        ini.setValue(QStringLiteral("ExtendDesktopCoordinatesX"), v.x());
    if (ini.value(QStringLiteral("ExtendDesktopCoordinatesY")).toString() != QString::number(v.y()))
        ini.setValue(QStringLiteral("ExtendDesktopCoordinatesY"), v.y());
}

std::vector<QRect> DuplicationManager::selectOutputs() const
{
    std::vector<QRect> out;
    pickOutputs(&out);
    return out;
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

int DuplicationManager::grabCount() const
{
    return dup ? dup->grabCount() : 0;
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
    if (u != cleanRect) {
        clean.assign(static_cast<size_t>(u.width()) * u.height() * 4, 0);
        cleanRect = u;
        cleanValid = false;
    }
    const platform::X11Duplication::Result r = dup->acquire(outputs, clean.data(), kWaitMs, !cleanValid);
    if (r == platform::X11Duplication::Error)
        return Failed;
    if (r == platform::X11Duplication::NewFrame)
        cleanValid = true;
    if (!cleanValid)
        return Failed;
    int px = 0, py = 0;
    const bool pointerKnown = dup->pointer(&px, &py);
    // Nothing new on the screen and the pointer where it was drawn: the
    // previous frame stands.
    if (r == platform::X11Duplication::Timeout && px == drawnX && py == drawnY)
        return WaitTimeout;

    const int dw = destinationRect.width(), dh = destinationRect.height();
    if (u.width() <= dw && u.height() <= dh) {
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
    engine.reset(new DuplicationManager);
    engine->setSourceMode(sourceMode);
    engine->setDrawCursor(drawCursorEnabled);
}

const unsigned char* desktop_dxgicapture::capture()
{
    QRect r;
    const bool sized = engine->getOutputRect(&r) == DuplicationManager::Ok && !r.isEmpty();
    if (sized && (r.width() != frameWidth || r.height() != frameHeight)) {
        frameWidth = r.width();
        frameHeight = r.height();
        pixels.assign(static_cast<size_t>(frameWidth) * frameHeight * 4, 0);
    }
    if (sized) {
        const int result = engine->copyOutputFrame(reinterpret_cast<uint32_t*>(pixels.data()),
                                                   QRect(0, 0, frameWidth, frameHeight));
        if (result == DuplicationManager::Ok) {
            if (firstFrame) {
                firstFrame = false;
                return nullptr;
            }
            return pixels.data();
        }
        if (result == DuplicationManager::WaitTimeout)
            return pixels.data();
    }
    rebuildEngine();
    return nullptr;
}
