#pragma once
// Grabs one rectangle of the X root window into a buffer of 32-bit pixels
// (bytes blue, green, red, unused; rows top-down, no padding) and draws the
// pointer into it. The buffer is made once: an MIT-SHM segment the server
// writes into directly, or, where MIT-SHM is unavailable, memory filled from
// GetImage replies (about 40 ms for a full HD frame instead of under 1).
// Where the server offers shared pixmaps, a grab waits on no reply at all
// and a grabber used again has the pointer watched on a thread of its own.
#include "platform/x11cursor.h"
#include "platform/x11pixels.h"
#include "platform/x11sharedcopy.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace platform {

class X11ScreenGrabber {
public:
    enum Method { Auto, GetImageOnly };

    explicit X11ScreenGrabber(const QRect& area, Method method = Auto);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    bool isValid() const { return pixels != nullptr; }
    bool usesSharedMemory() const { return shmAddress != nullptr || pixmapCopy.available(); }
    // The screen's pixels need converting (a 16- or 30-bit screen).
    bool converts() const { return !format.isBgrx(); }
    // Why the grabber has no buffer, or why the last grab failed.
    QString errorText() const { return error; }

    QRect area() const { return rect; }
    unsigned char* buffer() { return pixels; }
    int bufferSize() const { return pixels ? rect.width() * rect.height() * 4 : 0; }

    // Fills the buffer from the screen, then draws the pointer when asked.
    bool grab(bool drawCursor);

private:
    bool openConnection();
    bool checkPixelFormat();
    bool attachSharedMemory();
    bool grabWithGetImage();
    void refreshCursorImage();
    void drawCursorAt(int rootX, int rootY);

    QRect rect;
    QString error;
    xcb_connection_t* conn = nullptr;
    uint32_t root = 0;
    unsigned char* pixels = nullptr;

    // MIT-SHM
    PixelFormat format;
    unsigned char* shmAddress = nullptr;
    uint32_t shmSegment = 0;
    std::vector<unsigned char> ownBuffer;
    // Copies without a reply, where the server offers shared pixmaps.
    SharedPixmapCopy pixmapCopy;
    PointerWatcher pointerWatcher;
    int cursorGrabs = 0;

    // XFixes pointer image, fetched again only after the server says it changed.
    bool xfixes = false;
    uint8_t xfixesEventBase = 0;
    bool cursorStale = true;
    bool cursorVisible = false;
    int cursorWidth = 0, cursorHeight = 0, cursorHotX = 0, cursorHotY = 0;
    std::vector<uint32_t> cursorPixels;   // premultiplied ARGB
};

// Draws a premultiplied ARGB image at (x, y) over a 32-bit BGRX buffer,
// clipped to it. Exposed for tests.
void blendPremultiplied(unsigned char* dst, int dstWidth, int dstHeight, const uint32_t* src, int srcWidth,
                        int srcHeight, int x, int y);

} // namespace platform
