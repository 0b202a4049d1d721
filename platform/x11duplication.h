#pragma once
// Damage-driven screen copies: XDamage on the root window tells whether
// anything changed since the last copy, so a still screen costs no grab.
// Areas are copied into one clean BGRX frame (no pointer); the pointer comes
// from XFixes.
//
// Every X reply and event is a heap block in libxcb, so the capture thread
// asks for none in steady state: a reader thread takes the events (damage,
// pointer shape), a watcher thread asks where the pointer is every 10 ms,
// and a copy goes into a pixmap over shared memory without a reply.
#include "platform/x11cursor.h"
#include "platform/x11pixels.h"
#include "platform/x11sharedcopy.h"

#include <QRect>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace platform {

class X11Duplication {
public:
    enum Result { NewFrame, Timeout, Error };
    enum CopyMethod { SharedPixmap, GetImage };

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

    // SharedPixmap where the server offers it, else GetImage (which costs
    // heap blocks in libxcb on every copy). Tests may ask for GetImage.
    CopyMethod copyMethod() const { return method; }
    void setCopyMethod(CopyMethod m);

    // A w x h BGRX frame in the memory the server copies into: acquire()
    // into it for areas whose union is w x h needs no copy of its own.
    // nullptr where copies cannot land there (GetImage, a screen that needs
    // converting). Valid until the next call or the engine's end.
    unsigned char* sharedFrame(int w, int h);
    bool isSharedFrame(const unsigned char* p) const;

    // Waits up to timeoutMs for damage inside the union of `areas`, then
    // copies every area into `clean` (the union's size, BGRX, rows of the
    // union's width; parts outside every area black). The first call copies
    // at once. Timeout: nothing changed, `clean` untouched.
    // force: copy now whatever the damage says (a new or resized frame).
    // With a single area, only what changed in it since the last copy is
    // copied; *copied (root coordinates) says what that was.
    Result acquire(const std::vector<QRect>& areas, unsigned char* clean, int timeoutMs, bool force = false,
                   QRect* copied = nullptr);
    // Waits until `until`, or until what changed since the last copy spans
    // at least minArea pixels (true). Takes nothing: acquire copies it.
    bool waitForChange(std::chrono::steady_clock::time_point until, long long minArea);
    // A pointer move also ends the wait early (as Timeout: the screen
    // itself did not change): the caller then draws the pointer anew.
    // The position last drawn, which such a move is measured against:
    void markPointerDrawn(int x, int y);
    // The pointer position in root coordinates, at most 10 ms old; false
    // when unknown.
    bool pointer(int* x, int* y);
    void drawCursor(unsigned char* frame, int w, int h, int x, int y, bool keepShape = false)
    {
        cursor.draw(frame, w, h, x, y, keepShape);
    }
    unsigned cursorShapes() const { return cursor.shapes(); }
    void cursorCoverage(int w, int h, int x, int y, int* left, int* top, int* cw, int* ch)
    {
        cursor.coverage(w, h, x, y, left, top, cw, ch);
    }

    // Screen copies made so far (tests check that a still screen makes none).
    int grabCount() const { return grabs; }

private:
    bool copyThroughPixmap(const QRect* areas, int count, const QRect& united, unsigned char* clean);
    bool copyWithGetImage(const QRect& area, const QRect& united, unsigned char* clean);
    bool ensureSegment(size_t size);
    void readEvents();
    void pointerMoved();
    void stopThreads();

    xcb_connection_t* conn = nullptr;
    uint32_t root = 0;
    uint32_t damage = 0;
    uint8_t damageEventBase = 0;
    PixelFormat format;
    XFixesCursor cursor;
    unsigned char* shmAddress = nullptr;
    size_t shmSize = 0;
    uint32_t shmSegment = 0;
    CopyMethod method = GetImage;
    SharedPixmapCopy pixmapCopy;
    uint32_t wakeWindow = 0;
    bool first = true;
    int grabs = 0;
    QString error;

    // Shared with the reader thread; guarded by `lock` (the pointer
    // watcher only wakes `changed`).
    std::mutex lock;
    std::condition_variable changed;
    bool damaged = false;
    bool broken = false;
    bool stopping = false;
    QRect watched;
    QRect damageArea;  // what changed since the last copy
    QRect lastCopied;  // what the last copy took
    bool subtracted = false;
    uint32_t subtractSequence = 0; // damage from before it is in the copy
    int drawnX = -1, drawnY = -1;
    std::thread reader;
    PointerWatcher pointerWatcher;
};

} // namespace platform
