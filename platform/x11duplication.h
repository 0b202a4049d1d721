#pragma once
// Damage-driven screen copies: XDamage on the root window tells whether
// anything changed since the last copy, so a still screen costs no grab.
// Areas are copied with MIT-SHM into one clean BGRX frame (no pointer); the
// pointer comes from XFixes and its position is asked for on every frame.
#include "platform/x11cursor.h"
#include "platform/x11pixels.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace platform {

class X11Duplication {
public:
    enum Result { NewFrame, Timeout, Error };

    X11Duplication() = default;
    ~X11Duplication();
    X11Duplication(const X11Duplication&) = delete;
    X11Duplication& operator=(const X11Duplication&) = delete;

    // Connects and starts watching damage. False (with errorText) when the
    // display lacks DAMAGE, MIT-SHM or a usable pixel format.
    bool init();
    QString errorText() const { return error; }
    // Whether this display can run it at all.
    static bool supported();

    // Waits up to timeoutMs for damage inside the union of `areas`, then
    // copies every area into `clean` (the union's size, BGRX, rows of the
    // union's width; parts outside every area black). The first call copies
    // at once. Timeout: nothing changed, `clean` untouched.
    // force: copy now whatever the damage says (a new or resized frame).
    Result acquire(const std::vector<QRect>& areas, unsigned char* clean, int timeoutMs, bool force = false);
    // A pointer move also ends the wait early (as Timeout: the screen
    // itself did not change): the caller then draws the pointer anew.
    // The position last drawn, which such a move is measured against:
    void markPointerDrawn(int x, int y)
    {
        lastPointerX = x;
        lastPointerY = y;
    }
    // The pointer position in root coordinates; false when unknown.
    bool pointer(int* x, int* y);
    void drawCursor(unsigned char* frame, int w, int h, int x, int y) { cursor.draw(frame, w, h, x, y); }

    // Screen copies made so far (tests check that a still screen makes none).
    int grabCount() const { return grabs; }

private:
    bool copyArea(const QRect& area, const QRect& united, unsigned char* clean);
    bool ensureSegment(size_t size);
    void drainEvents(const QRect& united, bool* damaged);

    xcb_connection_t* conn = nullptr;
    uint32_t root = 0;
    uint32_t damage = 0;
    uint8_t damageEventBase = 0;
    PixelFormat format;
    XFixesCursor cursor;
    unsigned char* shmAddress = nullptr;
    size_t shmSize = 0;
    uint32_t shmSegment = 0;
    bool first = true;
    bool pendingDamage = false;
    int grabs = 0;
    int lastPointerX = -1, lastPointerY = -1;
    QString error;
};

} // namespace platform
