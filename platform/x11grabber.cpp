/*
 * Copies one rectangle of the root window into a BGRX buffer and blends the pointer over it. The
 * constructor connects, checks the pixel format and settles on a shared pixmap, an MIT-SHM image
 * or plain GetImage; that choice also decides whether `pixels` points into shared memory or at
 * ownBuffer. grab() follows the same order of preference, converts where the screen is not BGRX,
 * drains the event queue to learn of a new pointer shape, and draws the pointer last. When
 * construction fails `pixels` stays null, and grab() returns false at once.
 */
#include "platform/x11grabber.h"
#include "platform/x11common.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

void blendPremultiplied(unsigned char* dst, int dstWidth, int dstHeight, const uint32_t* src, int srcWidth,
                        int srcHeight, int x, int y)
{
    // x and y may be negative. With x = -3 and an image 16 wide, x0 is 0, x1 is 13 and each row
    // starts 3 pixels into src. An image wholly outside gives an empty range, so no pixel is
    // touched.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dstWidth, x + srcWidth), y1 = std::min(dstHeight, y + srcHeight);
    for (int dy = y0; dy < y1; ++dy) {
        const uint32_t* s = src + (dy - y) * srcWidth + (x0 - x);
        unsigned char* d = dst + (static_cast<size_t>(dy) * dstWidth + x0) * 4;
        for (int dx = x0; dx < x1; ++dx, ++s, d += 4) {
            const uint32_t p = *s;
            const uint32_t a = p >> 24;
            // Colour left in a pixel of zero alpha would otherwise be added to the screen at full
            // strength.
            if (a == 0)
                continue;
            const uint32_t inv = 255 - a;
            // The source is already multiplied by its alpha, so only dst is scaled, and 127 rounds
            // to nearest. 0x80808080 over a byte of 100: inv is 127, (12700 + 127) / 255 is 50,
            // the result 178. The sum stays within 255 as long as no colour exceeds its alpha.
            d[0] = static_cast<unsigned char>((p & 0xff) + (d[0] * inv + 127) / 255);
            d[1] = static_cast<unsigned char>(((p >> 8) & 0xff) + (d[1] * inv + 127) / 255);
            d[2] = static_cast<unsigned char>(((p >> 16) & 0xff) + (d[2] * inv + 127) / 255);
        }
    }
}

X11ScreenGrabber::X11ScreenGrabber(const QRect& area, Method method) : rect(area)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        error = QStringLiteral("empty capture area");
        return;
    }
    if (!openConnection() || !checkPixelFormat())
        return;
    if (method == Auto && pixmapCopy.init(conn, root, format)) {
        if (pixmapCopy.exactly(rect.width(), rect.height())) {
            // The server copies straight into the buffer where no conversion is needed.
            if (converts()) {
                // The converter reads and writes different pixel layouts, so the pixmap's memory
                // is the source here and the result needs a buffer of its own.
                ownBuffer.assign(static_cast<size_t>(rect.width()) * rect.height() * 4, 0);
                pixels = ownBuffer.data();
            } else {
                pixels = pixmapCopy.data();
            }
            return;
        }
        // grab() asks pixmapCopy.available() before it looks at shmAddress, so a pixmap that
        // cannot have this exact size is given up before falling back.
        pixmapCopy.release();
    }
    // On a converting screen the segment stays attached and grab() still copies through it, but
    // `pixels` is ownBuffer. Only when shmAddress is null does grab() end up at GetImage.
    if (method == Auto && attachSharedMemory() && !converts()) {
        pixels = shmAddress;
    } else {
        ownBuffer.assign(static_cast<size_t>(rect.width()) * rect.height() * 4, 0);
        pixels = ownBuffer.data();
    }
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    // The watcher asks on the connection; the server drops our segment
    // attachment with it.
    pointerWatcher.stop();
    if (conn)
        xcb_disconnect(conn);
    if (shmAddress)
        shmdt(shmAddress);
}

bool X11ScreenGrabber::openConnection()
{
    const xcb_screen_t* screen = platform::connectToDefaultScreen(&conn);
    if (!screen) {
        error = xcb_connection_has_error(conn) ? QStringLiteral("cannot open the X display")
                                               : QStringLiteral("no X screen");
        return false;
    }
    root = screen->root;

    // The extension data belongs to the connection and must not be freed, unlike the version reply
    // below. XFixes expects a client to negotiate the version before it sends other requests.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (ext && ext->present) {
        xcb_xfixes_query_version_reply_t* v =
            xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr);
        if (v) {
            xfixes = v->major_version >= 1;
            free(v);
        }
        if (xfixes) {
            // The server assigns extension event numbers at run time, so the base is kept for
            // grab() to recognise cursor events.
            xfixesEventBase = ext->first_event;
            xcb_xfixes_select_cursor_input(conn, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            // xcb only queues requests; the flush makes the server start reporting shape changes
            // now.
            xcb_flush(conn);
        }
    }
    return true;
}

// The buffer is handed on as blue, green, red, unused bytes: a 24-bit
// true-colour root with 32-bit pixels gives that directly; 16- and 30-bit
// screens are converted after each grab.
bool X11ScreenGrabber::checkPixelFormat()
{
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const xcb_screen_t* screen = nullptr;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == root)
            screen = it.data;
    if (!screen)
        return false;
    // The root's own visual is looked up, because visuals of the same depth may differ in their
    // colour masks.
    format = pixelFormatOf(conn, screen->root_visual, screen->root_depth);
    if (!format.valid()) {
        error = QStringLiteral("unsupported screen pixel format (depth %1)").arg(screen->root_depth);
        return false;
    }
    return true;
}

bool X11ScreenGrabber::attachSharedMemory()
{
    // Sized by the server's row length, not by width * 4. At 16 bits per pixel and a 32-bit pad,
    // 1001 pixels take 16016 bits, padded to 16032, which is 2004 bytes per row.
    const size_t size = static_cast<size_t>(format.stride(rect.width())) * rect.height();
    shmAddress = platform::attachSharedSegment(conn, size, &shmSegment);
    return shmAddress != nullptr;
}

bool X11ScreenGrabber::grabWithGetImage()
{
    xcb_generic_error_t* err = nullptr;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, rect.x(), rect.y(), rect.width(), rect.height(), ~0u),
        &err);
    if (!r) {
        error = QStringLiteral("GetImage failed (X error %1)").arg(err ? err->error_code : -1);
        free(err);
        return false;
    }
    const int n = xcb_get_image_data_length(r);
    const int stride = format.stride(rect.width());
    // The conversion reads stride * height bytes from the reply, so a reply of another length is
    // refused before it is read.
    const bool ok = n == stride * rect.height();
    if (ok)
        convertToBgrx(xcb_get_image_data(r), stride, format, pixels, rect.width(), rect.height());
    else
        error = QStringLiteral("GetImage returned %1 bytes").arg(n);
    free(r);
    return ok;
}

void X11ScreenGrabber::refreshCursorImage()
{
    // Both flags are cleared before asking: if no reply comes, no pointer is drawn until the next
    // cursor event marks the shape stale again.
    cursorStale = false;
    cursorVisible = false;
    xcb_xfixes_get_cursor_image_reply_t* r =
        xcb_xfixes_get_cursor_image_reply(conn, xcb_xfixes_get_cursor_image(conn), nullptr);
    if (!r)
        return;
    cursorWidth = r->width;
    cursorHeight = r->height;
    cursorHotX = r->xhot;
    cursorHotY = r->yhot;
    const int n = xcb_xfixes_get_cursor_image_cursor_image_length(r);
    const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r);
    // The length counts 32-bit pixels, not bytes. px points into the reply, so the pixels are
    // copied out before it is freed.
    if (n >= cursorWidth * cursorHeight) {
        cursorPixels.assign(px, px + cursorWidth * cursorHeight);
        // A blank cursor is how X clients hide the pointer.
        cursorVisible = std::any_of(cursorPixels.begin(), cursorPixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
    }
    free(r);
}

void X11ScreenGrabber::drawCursorAt(int rootX, int rootY)
{
    if (!cursorVisible)
        return;
    // The hot spot, not the image's corner, sits at the pointer position. Pointer at 500, hot spot
    // 4, area starting at 400: the image is drawn at 96, which may be negative near the left or
    // top edge.
    blendPremultiplied(pixels, rect.width(), rect.height(), cursorPixels.data(), cursorWidth, cursorHeight,
                       rootX - cursorHotX - rect.x(), rootY - cursorHotY - rect.y());
}

bool X11ScreenGrabber::grab(bool drawCursor)
{
    if (!pixels)
        return false;
    if (xcb_connection_has_error(conn)) {
        error = QStringLiteral("X connection lost");
        return false;
    }
    const bool wantCursor = drawCursor && xfixes;
    // A one-off grab asks where the pointer is; a grabber used again has it
    // watched on a thread of its own, so a frame waits on no reply.
    if (wantCursor && !pointerWatcher.running() && ++cursorGrabs >= 2)
        pointerWatcher.start(conn, root);
    // A watcher that has no position to give leaves pointerKnown false, and this grab then asks
    // the server itself.
    int px = 0, py = 0;
    bool pointerKnown = wantCursor && pointerWatcher.running() && pointerWatcher.position(&px, &py);
    const bool askPointer = wantCursor && !pointerKnown;
    // Both requests go out together: one round trip for the frame and the pointer.
    xcb_query_pointer_cookie_t pointerCookie {};
    bool ok;
    if (pixmapCopy.available()) {
        if (askPointer)
            pointerCookie = xcb_query_pointer(conn, root);
        ok = pixmapCopy.copy(&rect, 1, rect);
        if (ok && converts())
            convertToBgrx(pixmapCopy.data(), pixmapCopy.stride(), format, pixels, rect.width(), rect.height());
        if (!ok)
            error = QStringLiteral("screen copy failed");
    } else if (shmAddress) {
        // Unchecked: a checked request costs libxcb an allocation of its own
        // on every frame; an error then comes as an event (drained below).
        xcb_shm_get_image_cookie_t c = xcb_shm_get_image_unchecked(
            conn, root, rect.x(), rect.y(), rect.width(), rect.height(), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment, 0);
        if (askPointer)
            pointerCookie = xcb_query_pointer_unchecked(conn, root);
        xcb_generic_error_t* err = nullptr;
        // The reply carries no pixels, but its arrival means the server has finished writing the
        // segment, so shmAddress must not be read before it.
        xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(conn, c, &err);
        ok = r != nullptr;
        if (ok && converts())
            convertToBgrx(shmAddress, format.stride(rect.width()), format, pixels, rect.width(), rect.height());
        if (!ok)
            error = QStringLiteral("ShmGetImage failed (X error %1)").arg(err ? err->error_code : -1);
        free(r);
        free(err);
    } else {
        if (askPointer)
            pointerCookie = xcb_query_pointer(conn, root);
        ok = grabWithGetImage();
    }
    // Pointer shape changes are read every time, so that they never pile up
    // while the pointer is not drawn. With a watcher, only those it already
    // read: this thread then never reads (and allocates for) its replies.
    const bool watched = pointerWatcher.running();
    while (xcb_generic_event_t* ev = watched ? xcb_poll_for_queued_event(conn) : xcb_poll_for_event(conn)) {
        // The mask strips the top bit, which marks events sent by another client. Errors of
        // unchecked requests also arrive here, with type 0, and are simply freed.
        if (xfixes && (ev->response_type & 0x7f) == xfixesEventBase + XCB_XFIXES_CURSOR_NOTIFY)
            cursorStale = true;
        free(ev);
    }
    if (!wantCursor)
        return ok;

    // The reply is collected even when the copy failed, so that it does not stay queued in the
    // connection; hence the check of ok comes after.
    if (askPointer) {
        if (xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(conn, pointerCookie, nullptr)) {
            // With the pointer on another screen the coordinates do not apply to this root, so it
            // is not drawn.
            pointerKnown = p->same_screen;
            px = p->root_x;
            py = p->root_y;
            free(p);
        }
    }
    if (!ok)
        return false;
    // Done after the drain, so a shape change that was just read is already in this frame.
    if (cursorStale)
        refreshCursorImage();
    if (pointerKnown)
        drawCursorAt(px, py);
    return true;
}

} // namespace platform
