#pragma once
// Grabs one application window, frame included, even while other windows
// cover it; the pointer is drawn where it is relative to the window.
#include "capture/IScreenGrabber.h"
#include "capture/capturebackends.h"

#include <memory>

namespace platform {
class X11WindowGrabber;
}

class desktop_pwcapture : public IScreenGrabber {
public:
    explicit desktop_pwcapture(NativeWindow window);
    ~desktop_pwcapture() override;

    const unsigned char* capture() override;
    unsigned char* frameBuffer() override;
    // The window's size when the grabber was made, times 4.
    int bufferSize() override;
    void setDrawCursor(bool enabled) override { drawCursorEnabled = enabled; }

private:
    std::unique_ptr<platform::X11WindowGrabber> grabber;
    NativeWindow window;
    bool drawCursorEnabled = true;
    bool failureLogged = false;
};
