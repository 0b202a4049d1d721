/*
 * Captures the screen by copying only what the server reports as changed. A reader thread gathers
 * damage into one bounding rectangle, and acquire() waits for it, resets it on the server and
 * copies the affected part into the caller's frame. The copy goes through a shared pixmap where
 * possible, otherwise through GetImage into a segment. A second thread watches the pointer, whose
 * moves end a wait without a copy. Both threads and the capture side share the damage state under
 * one lock, and init() must have succeeded before frames are taken.
 */
#include "platform/x11duplication.h"
#include "platform/x11common.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

X11Duplication::~X11Duplication()
{
    // Both threads use the connection, so they end before anything else is torn down. The pixmap
    // copy is released while the connection is still open.
    stopThreads();
    pixmapCopy.release();
    if (conn)
        xcb_disconnect(conn);
    if (shmAddress)
        shmdt(shmAddress);
}

// Runs the full set-up, threads included, on a temporary object, whose destructor takes it all
// down again.
bool X11Duplication::supported()
{
    X11Duplication probe;
    return probe.init();
}

bool X11Duplication::init()
{
    const xcb_screen_t* screen = platform::connectToDefaultScreen(&conn);
    if (!screen) {
        if (xcb_connection_has_error(conn))
            error = QStringLiteral("cannot open the X display");
        return false;
    }
    root = screen->root;
    format = pixelFormatOf(conn, screen->root_visual, screen->root_depth);
    if (!format.valid()) {
        error = QStringLiteral("unsupported screen pixel format (depth %1)").arg(screen->root_depth);
        return false;
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(conn, &xcb_shm_id);
    if (!shm || !shm->present) {
        error = QStringLiteral("no MIT-SHM");
        return false;
    }
    // Prefers the shared pixmap; GetImage works with MIT-SHM alone.
    method = pixmapCopy.init(conn, root, format) ? SharedPixmap : GetImage;
    // DAMAGE needs XFixes regions negotiated first.
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* dmg = xcb_get_extension_data(conn, &xcb_damage_id);
    if (!fixes || !fixes->present || !dmg || !dmg->present) {
        error = QStringLiteral("no DAMAGE extension");
        return false;
    }
    free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
    xcb_damage_query_version_reply_t* v =
        xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr);
    if (!v) {
        error = QStringLiteral("DAMAGE version query failed");
        return false;
    }
    free(v);
    damageEventBase = dmg->first_event;
    damage = xcb_generate_id(conn);
    // At this level the server reports only when the bounding box of the damage grows. Without the
    // subtract in acquire(), repeated changes in the same place would go unreported.
    xcb_generic_error_t* e =
        xcb_request_check(conn, xcb_damage_create_checked(conn, damage, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
    if (e) {
        free(e);
        error = QStringLiteral("cannot watch the screen for damage");
        return false;
    }
    cursor.init(conn, root);
    // An unmapped window of our own: an event sent to it wakes the reader
    // when we stop.
    wakeWindow = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, wakeWindow, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(conn);
    // The threads start last, when the checks have passed and the fields they read are set.
    reader = std::thread([this] { readEvents(); });
    pointerWatcher.start(conn, root, [](void* self) { static_cast<X11Duplication*>(self)->pointerMoved(); }, this);
    return true;
}

void X11Duplication::stopThreads()
{
    {
        // The lock is held only for the flag. Both threads take it themselves, so joining them
        // with it held would deadlock.
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
    }
    changed.notify_all();
    if (reader.joinable()) {
        xcb_client_message_event_t wake {};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow;
        // With an empty event mask the server delivers the event to the client that created the
        // window, which is us. The flag is already set by then, as the reader returns only when it
        // sees it.
        xcb_send_event(conn, 0, wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
        xcb_flush(conn);
        reader.join();
    }
    pointerWatcher.stop();
}

// The reader owns the event queue: damage, pointer shapes, our wake-up.
void X11Duplication::readEvents()
{
    for (;;) {
        xcb_generic_event_t* ev = xcb_wait_for_event(conn);
        // A null event means the connection is lost. Waiters are woken so that they return instead
        // of sitting out their timeout.
        if (!ev) {
            std::lock_guard<std::mutex> g(lock);
            broken = true;
            changed.notify_all();
            return;
        }
        const uint8_t type = ev->response_type & 0x7f;
        if (type == damageEventBase + XCB_DAMAGE_NOTIFY) {
            const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
            const QRect area(d->area.x, d->area.y, d->area.width, d->area.height);
            std::lock_guard<std::mutex> g(lock);
            // Damage the server noted before our last subtract is already
            // in the copy made after it.
            const bool older = subtracted && static_cast<int32_t>(ev->full_sequence - subtractSequence) < 0;
            const QRect inside = area.intersected(watched);
            // Damage from before the last copy is in it when the copy took
            // its area; otherwise it still has to be copied.
            if (!inside.isEmpty() && (!older || !lastCopied.contains(inside))) {
                // One rectangle holds all damage, so two small changes in opposite corners make
                // the whole frame due for copying.
                damageArea = damageArea.united(inside);
                damaged = true;
                changed.notify_all();
            }
        } else if (type == XCB_CLIENT_MESSAGE
                   && reinterpret_cast<const xcb_client_message_event_t*>(ev)->window == wakeWindow) {
            // This branch can return or continue before the common free at the end of the loop.
            free(ev);
            std::lock_guard<std::mutex> g(lock);
            if (stopping)
                return;
            continue;
        } else if (type != 0) { // errors of requests we did not wait on say nothing new
            // This only marks the shape as stale; the image is fetched by whoever draws it.
            cursor.handleEvent(ev);
        }
        free(ev);
    }
}

// A request for the shared pixmap falls back to GetImage when the pixmap could not be set up.
void X11Duplication::setCopyMethod(CopyMethod m)
{
    method = m == SharedPixmap && pixmapCopy.available() ? SharedPixmap : GetImage;
}

// Taking the lock first: a capture thread between its check and its wait
// cannot miss the move.
void X11Duplication::pointerMoved()
{
    {
        std::lock_guard<std::mutex> g(lock);
    }
    changed.notify_all();
}

// acquire() compares the watched position with this one. A caller that draws the pointer must
// record where, or the next wait ends at once as if it had moved.
void X11Duplication::markPointerDrawn(int x, int y)
{
    std::lock_guard<std::mutex> g(lock);
    drawnX = x;
    drawnY = y;
}

bool X11Duplication::pointer(int* x, int* y)
{
    return pointerWatcher.position(x, y);
}

bool X11Duplication::ensureSegment(size_t size)
{
    // The segment only grows: a smaller area reuses the larger one. Its old contents are not
    // carried over when it is replaced.
    if (shmAddress && shmSize >= size)
        return true;
    if (shmAddress) {
        // The server has to let go as well, because the segment lives as long as either side is
        // attached.
        xcb_shm_detach(conn, shmSegment);
        shmdt(shmAddress);
        shmAddress = nullptr;
    }
    shmAddress = platform::attachSharedSegment(conn, size, &shmSegment);
    if (!shmAddress)
        return false;
    shmSize = size;
    return true;
}

// Non-null only when the pixmap's memory can serve as the frame without conversion. Otherwise the
// caller needs a buffer of its own, which the copy then fills.
unsigned char* X11Duplication::sharedFrame(int w, int h)
{
    if (method != SharedPixmap || !format.isBgrx())
        return nullptr;
    // Rows of exactly w pixels: the pixmap's memory is the frame.
    return pixmapCopy.exactly(w, h);
}

bool X11Duplication::isSharedFrame(const unsigned char* p) const
{
    return p && p == pixmapCopy.data();
}

bool X11Duplication::copyThroughPixmap(const QRect* areas, int count, const QRect& united, unsigned char* clean)
{
    const bool inPlace = isSharedFrame(clean);
    // A union of another size would move the memory under the frame.
    if (inPlace && (pixmapCopy.pixmapWidth() != united.width() || pixmapCopy.pixmapHeight() != united.height()))
        return false;
    if (!pixmapCopy.copy(areas, count, united))
        return false;
    // The copy has already landed in the caller's frame, so there is nothing to convert.
    if (inPlace)
        return true;
    // Several areas, or one that fills the union, make the whole pixmap the result, converted in
    // one go.
    if (count > 1 || areas[0] == united) {
        convertToBgrx(pixmapCopy.data(), pixmapCopy.stride(), format, clean, united.width(), united.height());
        return true;
    }
    // Part of the union: its rows alone.
    const QRect a = areas[0].translated(-united.topLeft());
    // The rectangle is now relative to the union, and bottom() is inclusive: top 10 with height 5
    // runs to row 14. Source rows advance by the pixmap's stride, target rows by the union's width
    // at 4 bytes a pixel.
    for (int y = a.top(); y <= a.bottom(); ++y)
        convertToBgrx(pixmapCopy.data() + static_cast<size_t>(y) * pixmapCopy.stride()
                          + static_cast<size_t>(a.x()) * format.bytesPerPixel(),
                      pixmapCopy.stride(), format, clean + (static_cast<size_t>(y) * united.width() + a.x()) * 4,
                      a.width(), 1);
    return true;
}

bool X11Duplication::copyWithGetImage(const QRect& area, const QRect& united, unsigned char* clean)
{
    const int stride = format.stride(area.width());
    if (!ensureSegment(static_cast<size_t>(stride) * area.height()))
        return false;
    xcb_generic_error_t* e = nullptr;
    // The server answers after it has written the pixels, so the segment may be read once the
    // reply is here. ~0u asks for all colour planes.
    xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
        conn,
        xcb_shm_get_image(conn, root, static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                          static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment, 0),
        &e);
    free(e);
    if (!r)
        return false;
    free(r);
    // The area's first pixel within the frame. For a union at (100, 50), 800 wide, and an area at
    // (110, 52), the offset is (2 * 800 + 10) * 4 = 6440 bytes.
    unsigned char* dst = clean + (static_cast<size_t>(area.y() - united.y()) * united.width() + (area.x() - united.x())) * 4;
    // Rows of the union are wider than the area: convert row by row.
    for (int y = 0; y < area.height(); ++y)
        convertToBgrx(shmAddress + static_cast<size_t>(y) * stride, stride, format,
                      dst + static_cast<size_t>(y) * united.width() * 4, area.width(), 1);
    return true;
}

// Returns NewFrame after a copy, Timeout when no damage came, and Error otherwise. clean must hold
// the bounding box of all areas at 4 bytes a pixel, and must keep the previous frame, since a
// partial copy rewrites only the changed part. copied receives that part in root coordinates.
X11Duplication::Result X11Duplication::acquire(const std::vector<QRect>& areas, unsigned char* clean, int timeoutMs,
                                               bool force, QRect* copied)
{
    if (!conn || xcb_connection_has_error(conn))
        return Error;
    QRect united;
    for (const QRect& a : areas)
        united = united.united(a);
    if (united.isEmpty())
        return Error;
    QRect part;

    {
        std::unique_lock<std::mutex> g(lock);
        if (watched != united) {
            // Damage outside the old union was never noted: copy anew.
            watched = united;
            force = true;
        }
        // This takes the watcher's lock while ours is held. The reverse cannot happen, because the
        // watcher drops its own lock before it calls pointerMoved().
        const auto ready = [&] {
            int x, y;
            return damaged || broken || (pointerWatcher.position(&x, &y) && (x != drawnX || y != drawnY));
        };
        // Damage noted since the last call is taken at once, without waiting.
        if (!first && !force && !damaged)
            changed.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
        if (broken)
            return Error;
        if (!first && !force && !damaged)
            return Timeout; // a pointer move, or nothing at all
        damaged = false;
        // Several areas are composed on black: those are copied whole.
        part = first || force || areas.size() > 1 ? united : damageArea.intersected(united);
        damageArea = QRect();
        // Set before the copy is made, so the reader can already judge late events against it.
        lastCopied = part;
        // Whatever changes from here on is damage for the next frame.
        subtractSequence = xcb_damage_subtract(conn, damage, XCB_NONE, XCB_NONE).sequence;
        subtracted = true;
    }
    // The copy runs without the lock, so the reader keeps noting damage meanwhile. As the subtract
    // went out first, a change during the copy is reported again: at worst it is copied twice,
    // never missed.
    bool done = true;
    if (part.isEmpty()) {
        // Nothing to take (damage that ended up outside): done.
    } else if (part != united) {
        done = method == SharedPixmap ? copyThroughPixmap(&part, 1, united, clean)
                                      : copyWithGetImage(part, united, clean);
    } else if (method == SharedPixmap) {
        done = copyThroughPixmap(areas.data(), static_cast<int>(areas.size()), united, clean);
    } else {
        // GetImage fills only the areas themselves, so the gaps between them are blacked out
        // first.
        if (areas.size() > 1)
            memset(clean, 0, static_cast<size_t>(united.width()) * united.height() * 4);
        for (const QRect& a : areas)
            done = done && copyWithGetImage(a, united, clean);
    }
    if (copied)
        *copied = part;
    if (!done) {
        std::lock_guard<std::mutex> g(lock);
        // The copy cannot be relied on to hold anything, so damage from before the subtract must
        // count again. An empty rectangle contains nothing, which has that effect.
        lastCopied = QRect();
        error = QStringLiteral("screen copy failed");
        return Error;
    }
    // Stays true until a copy succeeds, so a failed first frame is tried again as a whole.
    first = false;
    ++grabs;
    return NewFrame;
}

// Waits without consuming the damage, which the next acquire() still finds.
bool X11Duplication::waitForChange(std::chrono::steady_clock::time_point until, long long minArea)
{
    std::unique_lock<std::mutex> g(lock);
    const auto large = [&] {
        // Measures the bounding box, not the pixels changed: two dots at opposite corners of a 200
        // by 100 region count as 20000. A minArea of 0 is met at once.
        return static_cast<long long>(damageArea.width()) * damageArea.height() >= minArea;
    };
    changed.wait_until(g, until, [&] { return stopping || broken || large(); });
    // Checked again after the wait, so a timeout gives false, as do a stop and a lost connection
    // even when the damage is large enough.
    return !stopping && !broken && large();
}

} // namespace platform
