#pragma once
// The pointer image from XFixes, fetched again only after the server says
// its shape changed, drawn over a 32-bit BGRX frame.
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class XFixesCursor {
public:
    // Asks for shape-change events on root. False without XFixes.
    bool init(xcb_connection_t* conn, uint32_t root);
    // True when the event was a shape change (handled here).
    bool handleEvent(const xcb_generic_event_t* ev);
    // Draws the pointer whose hot spot is at (x, y) of the frame.
    // keepShape: draw the shape coverage() just measured, even if a newer
    // one was announced since (it comes with the next call).
    void draw(unsigned char* frame, int width, int height, int x, int y, bool keepShape = false);
    // The part of a width x height frame that draw() would touch; empty
    // (w or h 0) when nothing would be drawn.
    void coverage(int width, int height, int x, int y, int* left, int* top, int* w, int* h);
    bool available() const { return xfixes; }
    // Counts the shapes fetched: a frame whose pointer did not move shows
    // the same pointer while this stays.
    unsigned shapes() const { return fetched; }

private:
    void refresh();
    // Fetches a changed shape first (unless keepShape); false when nothing
    // is to be drawn.
    bool shown(bool keepShape = false);

    xcb_connection_t* conn = nullptr;
    bool xfixes = false;
    uint8_t eventBase = 0;
    std::atomic<bool> stale{true}; // set by whichever thread reads the events
    bool visible = false;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels; // premultiplied ARGB
    unsigned fetched = 0;
};

// Asks where the pointer is every 10 ms on a thread of its own, so that a
// capture thread reads a copy instead of waiting on an X reply (which
// libxcb hands out as a heap block).
class PointerWatcher {
public:
    using Moved = void (*)(void* context);

    PointerWatcher() = default;
    ~PointerWatcher() { stop(); }
    PointerWatcher(const PointerWatcher&) = delete;
    PointerWatcher& operator=(const PointerWatcher&) = delete;

    // moved(context) is called on the watcher's thread after each move.
    void start(xcb_connection_t* conn, uint32_t root, Moved moved = nullptr, void* context = nullptr);
    void stop();
    bool running() const { return thread.joinable(); }
    // False until the first answer, and while the pointer is on another
    // screen.
    bool position(int* x, int* y);

private:
    void run();

    xcb_connection_t* conn = nullptr;
    uint32_t root = 0;
    Moved moved = nullptr;
    void* context = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    bool known = false;
    int x = 0, y = 0;
    std::thread thread;
};

} // namespace platform
