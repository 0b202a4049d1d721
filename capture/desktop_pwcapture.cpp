/*
 * Passes each capture to the X11WindowGrabber it owns; a failed grab gives null, and a good one a
 * pointer into the grabber's own buffer, which the caller must not free.
 */
#include "capture/desktop_pwcapture.h"

#include "app/QsLog.h"
#include "platform/x11windows.h"

desktop_pwcapture::desktop_pwcapture(NativeWindow w) : grabber(new platform::X11WindowGrabber(w)), window(w)
{
    QLOG_DEBUG() << "app capture:" << grabber->width() << "*" << grabber->height();
    if (!grabber->errorText().isEmpty()) {
        QLOG_DEBUG() << "app capture:" << grabber->errorText();
    }
}

// Defined here because the header only forward-declares X11WindowGrabber, and unique_ptr needs the
// complete type to delete it.
desktop_pwcapture::~desktop_pwcapture() = default;

const unsigned char* desktop_pwcapture::capture()
{
    if (!grabber->grab(drawCursorEnabled)) {
        // A minimised or closing window fails every round: say it once.
        if (!failureLogged) {
            QLOG_DEBUG() << "PrintWindow failed..." << grabber->errorText();
        }
        failureLogged = true;
        return nullptr;
    }
    failureLogged = false;
    return grabber->buffer();
}

unsigned char* desktop_pwcapture::frameBuffer()
{
    return grabber->buffer();
}

int desktop_pwcapture::bufferSize()
{
    return grabber->bufferSize();
}
