/*
 * Fills the table of capture hooks with the X11 window grabber and desktop duplication, and keeps
 * one shared table for the process.
 */
#include "capture/capturebackends.h"

#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_pwcapture.h"
#include "platform/x11windows.h"

namespace {
CaptureBackends x11Backends()
{
    CaptureBackends b;
    b.windowRect = [](NativeWindow w) { return platform::windowFrameRect(w); };
    b.windowMinimized = [](NativeWindow w) { return platform::windowMinimized(w); };
    b.createWindowGrabber = [](NativeWindow w) -> IScreenGrabber* { return new desktop_pwcapture(w); };
    b.duplicationAvailable = [] { return desktop_dxgicapture::available(); };
    // Only mode 1 picks the primary screen; every other value counts as the extended one.
    b.createDuplicationGrabber = [](int captureMode) -> IScreenGrabber* {
        return new desktop_dxgicapture(captureMode == 1);
    };
    return b;
}
} // namespace

CaptureBackends& captureBackends()
{
    // Built on the first call and handed out by reference, so a replaced hook stays replaced.
    static CaptureBackends backends = x11Backends();
    return backends;
}

CaptureBackends defaultCaptureBackends()
{
    return x11Backends();
}
