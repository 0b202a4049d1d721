#pragma once
// Grabs a whole screen of the X display: the fallback grabber that works
// wherever there is an X server.
#include "capture/IScreenGrabber.h"

#include <QRect>
#include <memory>

namespace platform {
class X11ScreenGrabber;
}

class desktop_dccapture : public IScreenGrabber {
public:
    // primaryScreen: the capture worker's capture mode (1 = the primary
    // screen, 0 = the extended screen beside it).
    explicit desktop_dccapture(bool primaryScreen);
    ~desktop_dccapture() override;

    const unsigned char* capture() override;
    unsigned char* frameBuffer() override;
    int bufferSize() override;
    void setDrawCursor(bool enabled) override;

    bool drawsCursor() const { return drawCursorEnabled; }
    // The captured screen in desktop coordinates.
    QRect sourceRect() const;

private:
    std::unique_ptr<platform::X11ScreenGrabber> screen;
    int frameWidth = 0;
    int frameHeight = 0;
    int originX = 0;
    int originY = 0;
    bool drawCursorEnabled = true;
    bool primaryScreen;
};
