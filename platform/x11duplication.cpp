#include "platform/x11duplication.h"
#include "platform/x11common.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

X11Duplication::~X11Duplication()
{
    if (conn)
        xcb_disconnect(conn);
    if (shmAddress)
        shmdt(shmAddress);
}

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
    xcb_generic_error_t* e =
        xcb_request_check(conn, xcb_damage_create_checked(conn, damage, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
    if (e) {
        free(e);
        error = QStringLiteral("cannot watch the screen for damage");
        return false;
    }
    cursor.init(conn, root);
    return true;
}

bool X11Duplication::ensureSegment(size_t size)
{
    if (shmAddress && shmSize >= size)
        return true;
    if (shmAddress) {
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

void X11Duplication::drainEvents(const QRect& united, bool* damaged)
{
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
        const uint8_t type = ev->response_type & 0x7f;
        if (type == damageEventBase + XCB_DAMAGE_NOTIFY) {
            const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
            const QRect area(d->area.x, d->area.y, d->area.width, d->area.height);
            if (area.intersects(united))
                *damaged = true;
        } else {
            cursor.handleEvent(ev);
        }
        free(ev);
    }
}

bool X11Duplication::copyArea(const QRect& area, const QRect& united, unsigned char* clean)
{
    const int stride = format.stride(area.width());
    if (!ensureSegment(static_cast<size_t>(stride) * area.height()))
        return false;
    xcb_generic_error_t* e = nullptr;
    xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
        conn,
        xcb_shm_get_image(conn, root, area.x(), area.y(), area.width(), area.height(), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          shmSegment, 0),
        &e);
    free(e);
    if (!r)
        return false;
    free(r);
    unsigned char* dst = clean + (static_cast<size_t>(area.y() - united.y()) * united.width() + (area.x() - united.x())) * 4;
    // Rows of the union are wider than the area: convert row by row.
    for (int y = 0; y < area.height(); ++y)
        convertToBgrx(shmAddress + static_cast<size_t>(y) * stride, stride, format,
                      dst + static_cast<size_t>(y) * united.width() * 4, area.width(), 1);
    return true;
}

X11Duplication::Result X11Duplication::acquire(const std::vector<QRect>& areas, unsigned char* clean, int timeoutMs,
                                               bool force)
{
    if (!conn || xcb_connection_has_error(conn))
        return Error;
    QRect united;
    for (const QRect& a : areas)
        united = united.united(a);
    if (united.isEmpty())
        return Error;

    bool damaged = pendingDamage || first || force;
    pendingDamage = false;
    drainEvents(united, &damaged);
    const auto start = std::chrono::steady_clock::now();
    const int fd = xcb_get_file_descriptor(conn);
    while (!damaged) {
        const int waited = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (waited >= timeoutMs)
            return Timeout;
        // The pointer is not part of the screen's damage: a move ends the
        // wait too, so the frame shows it where it is.
        int px, py;
        if (pointer(&px, &py) && (px != lastPointerX || py != lastPointerY))
            return Timeout;
        pollfd p {fd, POLLIN, 0};
        ::poll(&p, 1, std::min(10, timeoutMs - waited));
        drainEvents(united, &damaged);
        if (xcb_connection_has_error(conn))
            return Error;
    }
    // Whatever changes from here on is damage for the next frame.
    xcb_damage_subtract(conn, damage, XCB_NONE, XCB_NONE);
    if (areas.size() > 1)
        memset(clean, 0, static_cast<size_t>(united.width()) * united.height() * 4);
    for (const QRect& a : areas) {
        if (!copyArea(a, united, clean)) {
            error = QStringLiteral("screen copy failed");
            return Error;
        }
    }
    first = false;
    ++grabs;
    return NewFrame;
}

bool X11Duplication::pointer(int* x, int* y)
{
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
    if (!p)
        return false;
    const bool ok = p->same_screen;
    *x = p->root_x;
    *y = p->root_y;
    free(p);
    return ok;
}

} // namespace platform
