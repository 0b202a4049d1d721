/*
 * Grabs the primary or the extended screen through one X11ScreenGrabber. The constructor fixes the
 * area from the layout at that moment, and nothing here follows a later change. capture fills the
 * grabber's buffer, which frameBuffer also hands out.
 */
#include "capture/desktop_dccapture.h"

#include "app/QsLog.h"
#include "platform/x11grabber.h"
#include "platform/x11screen.h"

desktop_dccapture::desktop_dccapture(bool primary) : primaryScreen(primary)
{
    platform::ScreenLayout layout;
    platform::currentScreenLayout(&layout);
    QLOG_DEBUG() << "Capture source: " << int(primary) << " " << layout.count;

    const QRect r = primary ? layout.primaryRect() : layout.extendedRect();
    frameWidth = r.width();
    frameHeight = r.height();
    originX = r.x();
    originY = r.y();
    screen.reset(new platform::X11ScreenGrabber(r));
    // Trouble is only logged here; callers learn of a failed grab from the null that capture
    // returns.
    if (!screen->isValid()) {
        QLOG_DEBUG() << "Screen grab unavailable:" << screen->errorText();
    } else if (!screen->usesSharedMemory()) {
        QLOG_DEBUG() << "Screen grab without shared memory (slow)";
    }
    QLOG_DEBUG() << " width " << frameWidth << " height " << frameHeight;
}

desktop_dccapture::~desktop_dccapture()
{
    QLOG_DEBUG() << "desktop_dccapture::~desktop_dccapture";
}

QRect desktop_dccapture::sourceRect() const
{
    return QRect(originX, originY, frameWidth, frameHeight);
}

const unsigned char* desktop_dccapture::capture()
{
    if (!screen->grab(drawCursorEnabled)) {
        QLOG_DEBUG() << "GetDIBits failed..." << screen->errorText();
        return nullptr;
    }
    // The memory belongs to the grabber: callers must not free it or use it after this object is
    // gone.
    return screen->buffer();
}

unsigned char* desktop_dccapture::frameBuffer()
{
    return screen->buffer();
}

int desktop_dccapture::bufferSize()
{
    return screen->bufferSize();
}

void desktop_dccapture::setDrawCursor(bool enabled)
{
    // Takes effect at the next capture, which passes it to grab.
    drawCursorEnabled = enabled;
}
