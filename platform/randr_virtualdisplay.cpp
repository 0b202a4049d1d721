#include "platform/randr_virtualdisplay.h"

#include "platform/x11screen.h"

#include <QDebug>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct Display {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    QSize screen, screenMm;
    QSize maxScreen;
    bool ok = false;

    Display()
    {
        int n = 0;
        conn = xcb_connect(nullptr, &n);
        if (xcb_connection_has_error(conn))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < n && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return;
        root = it.data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_randr_id);
        if (!ext || !ext->present)
            return;
        xcb_randr_query_version_reply_t* v =
            xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr);
        const bool v15 = v && (v->major_version > 1 || v->minor_version >= 5);
        free(v);
        if (!v15)
            return;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, root), nullptr);
        if (g) {
            screen = QSize(g->width, g->height);
            free(g);
        }
        screenMm = QSize(it.data->width_in_millimeters, it.data->height_in_millimeters);
        xcb_randr_get_screen_size_range_reply_t* r =
            xcb_randr_get_screen_size_range_reply(conn, xcb_randr_get_screen_size_range(conn, root), nullptr);
        if (r) {
            maxScreen = QSize(r->max_width, r->max_height);
            free(r);
        }
        ok = screen.isValid() && maxScreen.isValid();
    }
    ~Display()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    xcb_atom_t nameAtom(bool create)
    {
        const char* name = kVirtualMonitorName;
        xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, create ? 0 : 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(a);
        return atom;
    }

    // Every monitor: ours (by name) and the box around the others.
    void monitors(QRect* ours, QRect* primary, QRect* others)
    {
        *ours = *primary = *others = QRect();
        const xcb_atom_t atom = nameAtom(false);
        xcb_randr_get_monitors_reply_t* r =
            xcb_randr_get_monitors_reply(conn, xcb_randr_get_monitors(conn, root, 1), nullptr);
        if (!r)
            return;
        QRect first;
        for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const QRect m(it.data->x, it.data->y, it.data->width, it.data->height);
            if (atom != XCB_ATOM_NONE && it.data->name == atom) {
                *ours = m;
                continue;
            }
            *others = others->united(m);
            if (first.isNull())
                first = m;
            if (it.data->primary)
                *primary = m;
        }
        if (primary->isNull())
            *primary = first;
        free(r);
    }

    bool setScreenSize(const QSize& px, const QSize& mm)
    {
        xcb_generic_error_t* e = xcb_request_check(
            conn, xcb_randr_set_screen_size_checked(conn, root, static_cast<uint16_t>(px.width()),
                                                    static_cast<uint16_t>(px.height()), static_cast<uint32_t>(mm.width()),
                                                    static_cast<uint32_t>(mm.height())));
        const bool ok = !e;
        if (e)
            qWarning("virtual monitor: screen size %dx%d refused (X error %d)", px.width(), px.height(), e->error_code);
        free(e);
        return ok;
    }

    int mmFor(int px, int screenPx, int screenMm) const
    {
        return screenPx > 0 && screenMm > 0 ? static_cast<int>(static_cast<long long>(px) * screenMm / screenPx)
                                            : px * 254 / 960; // 96 dpi
    }
};

// SetMonitor written out by hand: the library's helper serialises the
// monitor record wrongly (it reads the position as a pointer) and crashes.
xcb_void_cookie_t setMonitor(xcb_connection_t* conn, xcb_window_t root, const xcb_randr_monitor_info_t& info)
{
    struct {
        uint8_t major;
        uint8_t minor;
        uint16_t length;
        xcb_window_t window;
    } header {0, XCB_RANDR_SET_MONITOR, 0, root};
    xcb_randr_monitor_info_t body = info;
    body.nOutput = 0;
    iovec parts[4];
    parts[2].iov_base = &header;
    parts[2].iov_len = sizeof header;
    parts[3].iov_base = &body;
    parts[3].iov_len = sizeof body;
    const xcb_protocol_request_t request {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    return xcb_void_cookie_t {xcb_send_request(conn, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

} // namespace

bool RandrVirtualDisplay::supported()
{
    Display d;
    if (!d.ok)
        return false;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    return !ours.isNull() || d.maxScreen.width() > d.screen.width();
}

bool RandrVirtualDisplay::available() const
{
    return supported();
}

bool RandrVirtualDisplay::open()
{
    return Display().ok;
}

void RandrVirtualDisplay::close() {}

bool RandrVirtualDisplay::plugIn(const QByteArray& edid)
{
    if (!edidNoted && !edid.isEmpty()) {
        // A logical monitor carries no identity block; it stays for a driver backend.
        qInfo("virtual monitor: the %d-byte EDID block is not used by a RandR monitor", int(edid.size()));
        edidNoted = true;
    }
    pendingPlugIn = supported();
    return pendingPlugIn;
}

bool RandrVirtualDisplay::queryDisplayConfig()
{
    return pendingPlugIn && Display().ok;
}

void RandrVirtualDisplay::extendTo(int width, int height)
{
    pendingPlugIn = false;
    Display d;
    if (!d.ok || width <= 0 || height <= 0)
        return;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (!ours.isNull() && ours.size() == QSize(width, height))
        return; // already there
    if (primary.isNull())
        primary = QRect(QPoint(0, 0), d.screen);
    const QRect wanted(primary.right() + 1, primary.top(), width, height);
    const QRect needed = others.united(wanted).united(QRect(QPoint(0, 0), d.screen));
    if (needed.right() + 1 > d.maxScreen.width() || needed.bottom() + 1 > d.maxScreen.height()) {
        qWarning("virtual monitor: the screen cannot grow to %dx%d (at most %dx%d)", needed.right() + 1,
                 needed.bottom() + 1, d.maxScreen.width(), d.maxScreen.height());
        return;
    }
    if (!savedScreen.isValid()) {
        savedScreen = d.screen;
        savedScreenMm = d.screenMm;
    }
    const QSize px(needed.right() + 1, needed.bottom() + 1);
    const QSize mm(d.mmFor(px.width(), d.screen.width(), d.screenMm.width()),
                   d.mmFor(px.height(), d.screen.height(), d.screenMm.height()));
    if (px != d.screen && !d.setScreenSize(px, mm))
        return;
    xcb_randr_monitor_info_t info {};
    info.name = d.nameAtom(true);
    info.primary = 0;
    info.automatic = 0;
    info.nOutput = 0;
    info.x = static_cast<int16_t>(wanted.x());
    info.y = static_cast<int16_t>(wanted.y());
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    info.width_in_millimeters = static_cast<uint32_t>(d.mmFor(width, d.screen.width(), d.screenMm.width()));
    info.height_in_millimeters = static_cast<uint32_t>(d.mmFor(height, d.screen.height(), d.screenMm.height()));
    xcb_generic_error_t* e = xcb_request_check(d.conn, setMonitor(d.conn, d.root, info));
    if (e) {
        qWarning("virtual monitor: RandR refused the monitor (X error %d)", e->error_code);
        free(e);
    }
}

bool RandrVirtualDisplay::plugOut()
{
    Display d;
    if (!d.ok)
        return false;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (ours.isNull())
        return false;
    const xcb_atom_t atom = d.nameAtom(false);
    xcb_generic_error_t* e = xcb_request_check(d.conn, xcb_randr_delete_monitor_checked(d.conn, d.root, atom));
    const bool ok = !e;
    free(e);
    return ok;
}

void RandrVirtualDisplay::applyStoredSettings()
{
    Display d;
    if (!d.ok)
        return;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (!ours.isNull())
        return; // still plugged in
    // Back to the size before the plug-in; after a restart of this program,
    // to the box around the remaining monitors.
    QSize px = savedScreen, mm = savedScreenMm;
    if (!px.isValid() && !others.isEmpty()) {
        px = QSize(others.right() + 1, others.bottom() + 1);
        mm = QSize(d.mmFor(px.width(), d.screen.width(), d.screenMm.width()),
                   d.mmFor(px.height(), d.screen.height(), d.screenMm.height()));
    }
    if (px.isValid() && px != d.screen && d.setScreenSize(px, mm)) {
        savedScreen = QSize();
        savedScreenMm = QSize();
    }
}

} // namespace platform
