/*
 * Keeps a copy of the pointer's image and of its position for capture code. XFixesCursor marks its
 * image stale when an event tells of a new shape and fetches it on the next draw or coverage call,
 * so the thread reading events never waits for the image. PointerWatcher polls the position on its
 * own thread and hands out the latest answer under a lock.
 */
#include "platform/x11cursor.h"

#include "platform/x11grabber.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

bool XFixesCursor::init(xcb_connection_t* c, uint32_t root)
{
    conn = c;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (!ext || !ext->present)
        return false;
    // XFixes expects a client to negotiate the version before its other requests.
    xcb_xfixes_query_version_reply_t* v =
        xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr);
    if (v) {
        xfixes = v->major_version >= 1;
        free(v);
    }
    if (!xfixes)
        return false;
    eventBase = ext->first_event;
    xcb_xfixes_select_cursor_input(conn, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    xcb_flush(conn);
    return true;
}

bool XFixesCursor::handleEvent(const xcb_generic_event_t* ev)
{
    // The top bit of response_type marks events sent by another client and is masked off.
    // Extension events are numbered from a base the server assigns.
    if (xfixes && (ev->response_type & 0x7f) == eventBase + XCB_XFIXES_CURSOR_NOTIFY) {
        stale = true;
        return true;
    }
    return false;
}

void XFixesCursor::refresh()
{
    ++fetched;
    // Cleared before the request: a shape change announced during the fetch sets it again and is
    // picked up next time. Clearing it afterwards would lose that change.
    stale = false;
    visible = false;
    xcb_xfixes_get_cursor_image_reply_t* r =
        xcb_xfixes_get_cursor_image_reply(conn, xcb_xfixes_get_cursor_image(conn), nullptr);
    if (!r)
        return;
    width = r->width;
    height = r->height;
    hotX = r->xhot;
    hotY = r->yhot;
    const int n = xcb_xfixes_get_cursor_image_cursor_image_length(r);
    const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r);
    if (width > 0 && height > 0 && n >= width * height) {
        pixels.assign(px, px + width * height);
        // An image with no opaque or partly opaque pixel counts as hidden, so nothing is drawn for
        // it.
        visible = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
    }
    free(r);
}

bool XFixesCursor::shown(bool keepShape)
{
    if (!xfixes)
        return false;
    if (stale && !keepShape)
        refresh();
    return visible;
}

void XFixesCursor::draw(unsigned char* frame, int w, int h, int x, int y, bool keepShape)
{
    if (shown(keepShape))
        blendPremultiplied(frame, w, h, pixels.data(), width, height, x - hotX, y - hotY);
}

void XFixesCursor::coverage(int w, int h, int x, int y, int* left, int* top, int* cw, int* ch)
{
    *left = *top = *cw = *ch = 0;
    if (!shown())
        return;
    // Clips the image to the frame. With x 2, hotX 5 and width 24, it spans -3 to 21, so left is 0
    // and the width 21.
    const int x0 = std::max(0, x - hotX), y0 = std::max(0, y - hotY);
    const int x1 = std::min(w, x - hotX + width), y1 = std::min(h, y - hotY + height);
    if (x1 <= x0 || y1 <= y0)
        return;
    *left = x0;
    *top = y0;
    *cw = x1 - x0;
    *ch = y1 - y0;
}

void PointerWatcher::start(xcb_connection_t* c, uint32_t r, Moved m, void* ctx)
{
    // A running watcher is joined first, so the fields below can be set without the lock.
    stop();
    conn = c;
    root = r;
    moved = m;
    context = ctx;
    stopping = false;
    known = false;
    thread = std::thread([this] { run(); });
}

void PointerWatcher::stop()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(lock);
        // Set under the lock, so the watcher cannot miss the wake-up between checking the flag and
        // starting to wait.
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

bool PointerWatcher::position(int* px, int* py)
{
    std::lock_guard<std::mutex> g(lock);
    *px = x;
    *py = y;
    return known;
}

void PointerWatcher::run()
{
    std::unique_lock<std::mutex> g(lock);
    while (!stopping) {
        // The lock is free during the round trip, so position() does not wait for the server.
        g.unlock();
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
        bool changed = false;
        g.lock();
        if (p) {
            // The first answer counts as a move. Without a reply the last position stays.
            changed = !known || p->root_x != x || p->root_y != y;
            known = p->same_screen;
            x = p->root_x;
            y = p->root_y;
            free(p);
        }
        if (changed && moved) {
            g.unlock(); // the callback takes its owner's lock
            moved(context);
            g.lock();
        }
        // Sleeps with the lock released; stop() ends the wait early.
        wake.wait_for(g, std::chrono::milliseconds(10), [this] { return stopping; });
    }
}

} // namespace platform
