/*
 * Copies parts of the root window into shared memory and learns by polling that memory when the
 * server is done. init() has to succeed first; after that ensure() makes or grows the pixmap and
 * its segment on demand, for exactly() and copy() alike. The pixmap has one row more than asked
 * for, where copy() paints a changing marker after its copies. A call that needs a larger segment
 * replaces it, so an address from data() or exactly() holds only until then.
 */
#include "platform/x11sharedcopy.h"
#include "platform/x11common.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// How long the server may take over one copy before the display counts as
// gone.
constexpr auto kCopyBound = std::chrono::seconds(2);
} // namespace

SharedPixmapCopy::~SharedPixmapCopy()
{
    // The server lets go of pixmap and segment with the connection.
    if (address)
        shmdt(address);
}

bool SharedPixmapCopy::init(xcb_connection_t* c, uint32_t r, const PixelFormat& f)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present || !f.valid() || !f.lsbFirst) // the marker is read in our byte order
        return false;
    xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    const bool shared = v && v->shared_pixmaps && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    free(v);
    if (!shared)
        return false;
    // Set only after the checks have passed, since a non-null conn is what available() and
    // ensure() go by.
    conn = c;
    root = r;
    format = f;
    return true;
}

void SharedPixmapCopy::releasePixmap()
{
    if (!pixmap)
        return;
    xcb_free_gc(conn, gc);
    xcb_free_pixmap(conn, pixmap);
    pixmap = gc = 0;
    width = height = 0;
}

void SharedPixmapCopy::release()
{
    if (!conn)
        return;
    releasePixmap();
    if (address) {
        xcb_shm_detach(conn, segment);
        shmdt(address);
        address = nullptr;
        size = 0;
    }
    conn = nullptr;
}

bool SharedPixmapCopy::ensure(int w, int h)
{
    if (!conn)
        return false;
    if (pixmap && width >= w && height >= h)
        return true;
    // Grown for the largest union seen; one more row for the marker.
    w = std::max(w, width);
    // Taken before releasePixmap() zeroes the old size: an 800x600 pixmap asked for 600x900
    // becomes 800x900.
    h = std::max(h, height);
    releasePixmap();
    const size_t need = static_cast<size_t>(format.stride(w)) * (h + 1);
    // The segment outlives its pixmaps and is used again while it is big enough.
    if (!address || size < need) {
        if (address) {
            xcb_shm_detach(conn, segment);
            shmdt(address);
            size = 0;
        }
        address = attachSharedSegment(conn, need, &segment);
        if (!address)
            return false;
        size = need;
    }
    const uint32_t pix = xcb_generate_id(conn);
    xcb_generic_error_t* e = xcb_request_check(
        conn, xcb_shm_create_pixmap_checked(conn, pix, root, static_cast<uint16_t>(w), static_cast<uint16_t>(h + 1),
                                            static_cast<uint8_t>(format.depth), segment, 0));
    if (e) {
        free(e);
        return false;
    }
    pixmap = pix;
    gc = xcb_generate_id(conn);
    // Values in the order of their mask bits.
    const uint32_t values[] = {0, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    // Including inferiors makes a copy from the root contain the windows on it. With graphics
    // exposures off, the copies queue no events that somebody would have to read.
    xcb_create_gc(conn, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    width = w;
    height = h;
    return true;
}

unsigned char* SharedPixmapCopy::exactly(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    // Dropped first, because ensure() is content with a larger pixmap and would otherwise keep the
    // larger side.
    if (pixmap && (width != w || height != h))
        releasePixmap();
    return ensure(w, h) ? address : nullptr;
}

bool SharedPixmapCopy::copy(const QRect* areas, int count, const QRect& united)
{
    if (!ensure(united.width(), united.height()))
        return false;
    const int rowBytes = stride();
    if (count > 1) // black between the areas; the server is idle here
        for (int y = 0; y < united.height(); ++y)
            memset(address + static_cast<size_t>(y) * rowBytes, 0,
                   static_cast<size_t>(united.width()) * format.bytesPerPixel());
    // With united at 100,50 an area at 300,80 lands at 200,30.
    for (int i = 0; i < count; ++i) {
        const QRect& a = areas[i];
        xcb_copy_area(conn, root, pixmap, gc, static_cast<int16_t>(a.x()), static_cast<int16_t>(a.y()),
                      static_cast<int16_t>(a.x() - united.x()), static_cast<int16_t>(a.y() - united.y()),
                      static_cast<uint16_t>(a.width()), static_cast<uint16_t>(a.height()));
    }
    const uint32_t mask = format.depth >= 32 ? 0xffffffffu : (1u << format.depth) - 1;
    // Counts from 1 to the limit and starts over, so the marker left by the previous copy is not
    // taken for this one. The limit is 65535 at depth 16 and 1048575 at depth 24.
    marker = marker % std::min(mask, 0xfffffu) + 1;
    const uint32_t fg[] = {marker};
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, fg);
    const xcb_rectangle_t dot {0, static_cast<int16_t>(height), 1, 1};
    xcb_poly_fill_rectangle(conn, pixmap, gc, 1, &dot);
    // The loop below sends nothing, so without the flush it would wait for requests the server has
    // not received.
    xcb_flush(conn);
    // The marker row follows the pixmap's height, not united's, as the pixmap may be larger than
    // this copy.
    const unsigned char* at = address + static_cast<size_t>(rowBytes) * height;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        uint32_t seen;
        if (format.bitsPerPixel == 32) {
            memcpy(&seen, at, 4);
        } else {
            uint16_t s;
            memcpy(&s, at, 2);
            seen = s;
        }
        // The mask leaves out the padding bits above the depth, which carry no colour.
        if ((seen & mask) == marker)
            break;
        if (xcb_connection_has_error(conn) || std::chrono::steady_clock::now() - start > kCopyBound)
            return false;
        const timespec pause {0, 100 * 1000};
        nanosleep(&pause, nullptr);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

} // namespace platform
