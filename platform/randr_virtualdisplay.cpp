/*
 * Puts an extra monitor on an X screen through RandR and takes it away again, either as a mode
 * shown on an idle CRTC or as a named logical monitor. plugIn() only notes that a monitor is
 * wanted; extendTo() picks its place, grows the screen and creates it, plugOut() removes both
 * forms, and applyStoredSettings() then gives back size and primary. Each X connection lasts no
 * longer than one call, so an existing monitor is found again on the server by
 * kVirtualMonitorName, which names the mode, the logical monitor and the output mark alike. The
 * object itself keeps just the layout to restore and a few flags.
 */
#include "platform/randr_virtualdisplay.h"

#include "platform/x11screen.h"

#include <QDebug>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <QVector>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// One short-lived connection with the facts read at its start. setScreenSize() does not update
// screen and screenMm, so they hold the size from before any change for the whole call; plugCrtc()
// relies on that when it rolls back.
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
        // n is the default screen's number, as xcb_connect() took it from the display name. The
        // iterator steps to that screen and runs out if the server has fewer.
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
        // Monitors came with RandR 1.5, so a server answering 1.4 leaves ok false.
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
        // A default QSize is -1 x -1 and thus invalid, so a failed geometry or size range reply
        // leaves ok false.
        ok = screen.isValid() && maxScreen.isValid();
    }
    ~Display()
    {
        // xcb_connect() hands back an object even when connecting failed, and that one has to be
        // released as well.
        if (conn)
            xcb_disconnect(conn);
    }

    // With create false the server only looks the name up and answers None if it was not interned
    // yet, so a mere query leaves no new atom behind.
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
            // Ours counts neither as primary nor among the others, so a new position is not built
            // on the old virtual monitor. This matches monitors by name; a CRTC showing our mode
            // is looked for through ourMode() instead.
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
        // With no monitor flagged primary the first one that is not ours stands in. With none at
        // all primary stays null, and extendTo() falls back to the whole screen.
        if (primary->isNull())
            *primary = first;
        free(r);
    }

    // The checked request waits for the server's verdict, so callers know the new size holds
    // before they place anything in the added area.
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

    // Scales millimetres with the pixels so that the density stays the same: on a screen 1920 px
    // and 508 mm wide, 3840 px give 3840 * 508 / 1920 = 1016 mm. If the screen reports no physical
    // size, 1920 px give 1920 * 254 / 960 = 508 mm.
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
    // The fixed head of the request as it goes over the wire. The zeros for major and length are
    // placeholders: xcb_send_request() fills in the extension's opcode and the total length.
    struct {
        uint8_t major;
        uint8_t minor;
        uint16_t length;
        xcb_window_t window;
    } header {0, XCB_RANDR_SET_MONITOR, 0, root};
    xcb_randr_monitor_info_t body = info;
    // No output ids follow the record, so the count sent must be 0 whatever the caller put there.
    body.nOutput = 0;
    // xcb_send_request() may use the two entries in front of the vector it is given, so the real
    // parts start at index 2.
    iovec parts[4];
    parts[2].iov_base = &header;
    parts[2].iov_len = sizeof header;
    parts[3].iov_base = &body;
    parts[3].iov_len = sizeof body;
    const xcb_protocol_request_t request {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    // Checked keeps a refusal for xcb_request_check(), which check() calls with this cookie;
    // unchecked, the error would land in the event queue.
    return xcb_void_cookie_t {xcb_send_request(conn, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

using Resources = xcb_randr_get_screen_resources_current_reply_t;

// XCB replies are allocated with malloc, so they need free() rather than delete.
struct FreeReply {
    void operator()(void* p) const { free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Asks for the configuration the server already knows, without a new probe of the hardware. The
// pointer is empty on failure, and the reply's config_timestamp goes into the CRTC and output
// requests that follow.
Reply<Resources> resources(Display& d)
{
    return Reply<Resources>(xcb_randr_get_screen_resources_current_reply(
        d.conn, xcb_randr_get_screen_resources_current(d.conn, d.root), nullptr));
}

// Our mode on this server (left over by an earlier run too); 0 when none.
xcb_randr_mode_t ourMode(const Resources* res)
{
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res);
    const uint8_t* names = xcb_randr_get_screen_resources_current_names(res);
    const int n = xcb_randr_get_screen_resources_current_modes_length(res);
    const int namesLength = xcb_randr_get_screen_resources_current_names_length(res);
    const QByteArray wanted(kVirtualMonitorName);
    // All mode names sit in one block without separators, so at adds up the lengths passed: after
    // names of 9 and 8 bytes the third starts at 17. A length that would run past the block ends
    // the search.
    int at = 0;
    for (int i = 0; i < n; ++i) {
        const int len = modes[i].name_len;
        if (at + len > namesLength)
            break;
        if (QByteArray(reinterpret_cast<const char*>(names + at), len) == wanted)
            return modes[i].id;
        at += len;
    }
    return 0;
}

// The 1920 x 1080 timing of the monitor we stand for (148.5 MHz, CEA
// blanking, both syncs positive); other sizes get the same blanking at 60 Hz.
xcb_randr_mode_info_t modeFor(int width, int height)
{
    xcb_randr_mode_info_t m {};
    m.width = static_cast<uint16_t>(width);
    m.height = static_cast<uint16_t>(height);
    m.hsync_start = static_cast<uint16_t>(width + 88);
    m.hsync_end = static_cast<uint16_t>(width + 88 + 44);
    m.htotal = static_cast<uint16_t>(width + 280);
    m.vsync_start = static_cast<uint16_t>(height + 4);
    m.vsync_end = static_cast<uint16_t>(height + 4 + 5);
    m.vtotal = static_cast<uint16_t>(height + 45);
    // Total pixels per frame times 60. For 1920 x 1080 the totals are 2200 and 1125, and 2200 *
    // 1125 * 60 is the same 148500000; 1280 x 720 gives 1560 * 765 * 60 = 71604000.
    m.dot_clock = width == 1920 && height == 1080 ? 148500000u : uint32_t(m.htotal) * m.vtotal * 60u;
    m.mode_flags = XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE | XCB_RANDR_MODE_FLAG_VSYNC_POSITIVE;
    m.name_len = static_cast<uint16_t>(strlen(kVirtualMonitorName));
    return m;
}

// Where a CRTC shows our mode; empty when none does.
QRect ourCrtcRect(Display& d, const Resources* res)
{
    const xcb_randr_mode_t mode = ourMode(res);
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res);
    // The test of mode matters: an idle CRTC also has mode 0, so without it a missing mode would
    // match the first idle CRTC.
    for (int i = 0; mode && i < xcb_randr_get_screen_resources_current_crtcs_length(res); ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> c(xcb_randr_get_crtc_info_reply(
            d.conn, xcb_randr_get_crtc_info(d.conn, crtcs[i], res->config_timestamp), nullptr));
        if (c && c->mode == mode)
            return QRect(c->x, c->y, c->width, c->height);
    }
    return QRect();
}

// output and crtc are set together; output 0 means that no usable pair was found.
struct Spare {
    xcb_randr_output_t output = 0;
    xcb_randr_crtc_t crtc = 0;
};

// Waits for the server's answer to a checked request and logs a refusal under the name in what.
// The caller decides whether to go on.
bool check(Display& d, xcb_void_cookie_t cookie, const char* what)
{
    xcb_generic_error_t* e = xcb_request_check(d.conn, cookie);
    if (e)
        qWarning("virtual monitor: %s refused (X error %d)", what, e->error_code);
    free(e);
    return !e;
}

// The mark we leave on an output we drove: some drivers report an output
// "connected" for good once it showed a mode, and we may take it again.
bool markedOurs(Display& d, xcb_randr_output_t output)
{
    // The mark is an output property under the same atom as the monitor name. If the atom does not
    // exist, no output can carry it.
    const xcb_atom_t atom = d.nameAtom(false);
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_randr_get_output_property_reply_t> p(xcb_randr_get_output_property_reply(
        d.conn, xcb_randr_get_output_property(d.conn, output, atom, XCB_ATOM_ANY, 0, 1, 0, 0), nullptr));
    return p && p->num_items > 0;
}

void markOurs(Display& d, xcb_randr_output_t output)
{
    // The value itself is not looked at: markedOurs() only tests that the property holds at least
    // one item.
    const uint32_t one = 1;
    // Checked: the connection closes right after, and the mark must be there.
    check(d, xcb_randr_change_output_property_checked(d.conn, output, d.nameAtom(true), XCB_ATOM_INTEGER, 32,
                                                      XCB_PROP_MODE_REPLACE, 1, &one),
          "marking the output");
}

// An output that drives nothing and has nothing attached (disconnected, or
// one we drove before), with a CRTC of its possible ones that drives
// nothing either. An output we drove before comes first.
Spare findSpare(Display& d, const Resources* res)
{
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res);
    const int ncrtc = xcb_randr_get_screen_resources_current_crtcs_length(res);
    QVector<xcb_randr_crtc_t> freeCrtcs;
    for (int i = 0; i < ncrtc; ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> c(xcb_randr_get_crtc_info_reply(
            d.conn, xcb_randr_get_crtc_info(d.conn, crtcs[i], res->config_timestamp), nullptr));
        // Both tests must hold: no mode, and no output assigned.
        if (c && c->mode == 0 && c->num_outputs == 0)
            freeCrtcs.append(crtcs[i]);
    }
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res);
    const int noutput = xcb_randr_get_screen_resources_current_outputs_length(res);
    Spare found;
    for (int i = 0; i < noutput; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> o(xcb_randr_get_output_info_reply(
            d.conn, xcb_randr_get_output_info(d.conn, outputs[i], res->config_timestamp), nullptr));
        if (!o || o->crtc != 0)
            continue;
        const bool ours = markedOurs(d, outputs[i]);
        // An unmarked output must be reported as disconnected (unknown is not enough), and only
        // the first usable one is kept. Marked outputs are still examined after that.
        if (!ours && (o->connection != XCB_RANDR_CONNECTION_DISCONNECTED || found.output))
            continue;
        const xcb_randr_crtc_t* possible = xcb_randr_get_output_info_crtcs(o.get());
        for (int k = 0; k < xcb_randr_get_output_info_crtcs_length(o.get()); ++k) {
            // An output can be driven only by the CRTCs it lists, so the pair needs one that is
            // also idle.
            if (freeCrtcs.contains(possible[k])) {
                found = {outputs[i], possible[k]};
                break;
            }
        }
        // A marked output that got a CRTC replaces an earlier find and ends the search. With an
        // unmarked A before a marked B, B wins; if B has no idle CRTC, A stays.
        if (ours && found.output == outputs[i])
            return found;
    }
    return found;
}

xcb_randr_output_t primaryOutput(Display& d)
{
    Reply<xcb_randr_get_output_primary_reply_t> p(
        xcb_randr_get_output_primary_reply(d.conn, xcb_randr_get_output_primary(d.conn, d.root), nullptr));
    return p ? p->output : 0;
}

// Switches off every CRTC that shows our mode and takes the mode away
// again. False when there was none.
bool removeCrtcMonitor(Display& d)
{
    // The order counts: CRTCs off first, then the mode off the outputs, then the mode destroyed,
    // as the server refuses to destroy a mode still in use. Refused steps are logged and the rest
    // goes on; true means that the mode was there.
    Reply<Resources> res = resources(d);
    if (!res)
        return false;
    const xcb_randr_mode_t mode = ourMode(res.get());
    if (!mode)
        return false;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.get()); ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> c(xcb_randr_get_crtc_info_reply(
            d.conn, xcb_randr_get_crtc_info(d.conn, crtcs[i], res->config_timestamp), nullptr));
        if (!c || c->mode != mode)
            continue;
        // Mode 0 with an empty output list is how RandR switches a CRTC off.
        Reply<xcb_randr_set_crtc_config_reply_t> r(xcb_randr_set_crtc_config_reply(
            d.conn,
            xcb_randr_set_crtc_config(d.conn, crtcs[i], XCB_CURRENT_TIME, res->config_timestamp, 0, 0, 0,
                                      XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr));
        if (!r || r->status != XCB_RANDR_SET_CONFIG_SUCCESS)
            qWarning("virtual monitor: its CRTC could not be switched off");
    }
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res.get()); ++i) {
        Reply<xcb_randr_get_output_info_reply_t> o(xcb_randr_get_output_info_reply(
            d.conn, xcb_randr_get_output_info(d.conn, outputs[i], res->config_timestamp), nullptr));
        if (!o)
            continue;
        const xcb_randr_mode_t* modes = xcb_randr_get_output_info_modes(o.get());
        for (int k = 0; k < xcb_randr_get_output_info_modes_length(o.get()); ++k)
            if (modes[k] == mode)
                check(d, xcb_randr_delete_output_mode_checked(d.conn, outputs[i], mode), "removing the mode");
    }
    check(d, xcb_randr_destroy_mode_checked(d.conn, mode), "destroying the mode");
    return true;
}

// Our mode on the spare CRTC, right of the primary, the screen grown to px.
bool plugCrtc(Display& d, xcb_randr_output_t output, xcb_randr_crtc_t crtc, const QRect& at, const QSize& px,
              const QSize& mm)
{
    Reply<Resources> res = resources(d);
    if (!res)
        return false;
    xcb_randr_mode_t mode = 0;
    {
        Reply<xcb_randr_create_mode_reply_t> made(xcb_randr_create_mode_reply(
            d.conn,
            xcb_randr_create_mode(d.conn, d.root, modeFor(at.width(), at.height()),
                                  static_cast<uint32_t>(strlen(kVirtualMonitorName)), kVirtualMonitorName),
            nullptr));
        if (!made) {
            qWarning("virtual monitor: the X server refused a %dx%d mode", at.width(), at.height());
            return false;
        }
        mode = made->mode;
    }
    bool ok = check(d, xcb_randr_add_output_mode_checked(d.conn, output, mode), "adding the mode");
    const bool grow = ok && px != d.screen;
    // The screen has to grow before the CRTC is set, because the server refuses a CRTC that
    // reaches beyond the screen.
    if (grow)
        ok = d.setScreenSize(px, mm);
    if (ok) {
        // Adding the mode and resizing may have moved the configuration time on, and the server
        // rejects a CRTC request with an outdated one, so the resources are read again.
        res = resources(d);
        const xcb_randr_output_t outputs[] = {output};
        Reply<xcb_randr_set_crtc_config_reply_t> r(xcb_randr_set_crtc_config_reply(
            d.conn,
            xcb_randr_set_crtc_config(d.conn, crtc, XCB_CURRENT_TIME, res ? res->config_timestamp : XCB_CURRENT_TIME,
                                      static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), mode,
                                      XCB_RANDR_ROTATION_ROTATE_0, 1, outputs),
            nullptr));
        ok = r && r->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        if (!ok)
            qWarning("virtual monitor: the X server refused to show the mode on a spare CRTC");
    }
    if (!ok) {
        // Back to where we started; the logical monitor is tried next.
        removeCrtcMonitor(d);
        // Only after our CRTC was told to switch off, since the screen cannot shrink below an area
        // that a CRTC still shows. d.screen is still the size from before the growth.
        if (grow)
            d.setScreenSize(d.screen, d.screenMm);
        return false;
    }
    markOurs(d, output);
    qInfo("virtual monitor: %dx%d on a spare CRTC at +%d+%d", at.width(), at.height(), at.x(), at.y());
    return true;
}

} // namespace

// True if our logical monitor exists or the screen may still get wider; otherwise a leftover mode
// or a spare output with a CRTC is enough. It is a forecast: extendTo() checks the real size
// against the limits.
bool RandrVirtualDisplay::supported()
{
    Display d;
    if (!d.ok)
        return false;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (!ours.isNull() || d.maxScreen.width() > d.screen.width())
        return true;
    Reply<Resources> res = resources(d);
    return res && (ourMode(res.get()) || findSpare(d, res.get()).output);
}

bool RandrVirtualDisplay::available() const
{
    return supported();
}

// Only probes the server; the temporary connection closes at once, which leaves close() nothing to
// do.
bool RandrVirtualDisplay::open()
{
    return Display().ok;
}

void RandrVirtualDisplay::close() {}

bool RandrVirtualDisplay::plugIn(const QByteArray& edid)
{
    if (!edidNoted && !edid.isEmpty()) {
        // RandR takes a mode, not an identity block; the block stays for a driver backend.
        qInfo("virtual monitor: the %d-byte EDID block is not used by a RandR monitor", int(edid.size()));
        edidNoted = true;
    }
    // Nothing shows up on the server yet, because the size is not known before extendTo().
    pendingPlugIn = supported();
    return pendingPlugIn;
}

// True only between a successful plugIn() and the next extendTo(), and only while the server can
// still be reached.
bool RandrVirtualDisplay::queryDisplayConfig()
{
    return pendingPlugIn && Display().ok;
}

void RandrVirtualDisplay::extendTo(int width, int height)
{
    // Cleared before any check, so a call that gives up early also ends the pending state.
    pendingPlugIn = false;
    Display d;
    if (!d.ok || width <= 0 || height <= 0)
        return;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (!ours.isNull() && ours.size() == QSize(width, height))
        return; // already there
    Reply<Resources> res = resources(d);
    if (res && ourMode(res.get())) {
        // If the mode exists but no CRTC shows it, the rectangle is empty and its size 0 x 0 does
        // not match, so the leftover is cleared too.
        if (ourCrtcRect(d, res.get()).size() == QSize(width, height))
            return; // our CRTC is already there
        // Left over by an earlier run, or of another size: start afresh.
        removeCrtcMonitor(d);
        // The first reading dates from when our CRTC could still be on and count among the others.
        d.monitors(&ours, &primary, &others);
        res = resources(d);
    }
    if (primary.isNull())
        primary = QRect(QPoint(0, 0), d.screen);
    // QRect::right() is the last column inside, hence the + 1. A 1920 x 1080 primary at 0,0 has
    // right() 1919, so a new monitor 1920 wide starts at x 1920 and needed becomes 3840 x 1080.
    // The current screen is part of the union, so plugging in does not shrink it.
    const QRect wanted(primary.right() + 1, primary.top(), width, height);
    const QRect needed = others.united(wanted).united(QRect(QPoint(0, 0), d.screen));
    if (needed.right() + 1 > d.maxScreen.width() || needed.bottom() + 1 > d.maxScreen.height()) {
        qWarning("virtual monitor: the screen cannot grow to %dx%d (at most %dx%d)", needed.right() + 1,
                 needed.bottom() + 1, d.maxScreen.width(), d.maxScreen.height());
        return;
    }
    const QSize screenBefore = d.screen, screenMmBefore = d.screenMm;
    // Read before anything changes, as this is what applyStoredSettings() is to bring back.
    const xcb_randr_output_t primaryBefore = primaryOutput(d);
    const QSize px(needed.right() + 1, needed.bottom() + 1);
    const QSize mm(d.mmFor(px.width(), d.screen.width(), d.screenMm.width()),
                   d.mmFor(px.height(), d.screen.height(), d.screenMm.height()));

    const Spare spare = res ? findSpare(d, res.get()) : Spare();
    if (spare.output && plugCrtc(d, spare.output, spare.crtc, wanted, px, mm)) {
        rememberLayout(screenBefore, screenMmBefore, primaryBefore);
        onlyLogical = false;
        return;
    }

    // No CRTC to spare: a logical monitor, which X keeps the pointer out of.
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
    // SetMonitor replaces a monitor of the same name, so a logical one of another size needs no
    // separate removal here.
    if (check(d, setMonitor(d.conn, d.root, info), "the logical monitor")) {
        rememberLayout(screenBefore, screenMmBefore, primaryBefore);
        onlyLogical = true;
    }
}

void RandrVirtualDisplay::rememberLayout(const QSize& screen, const QSize& screenMm, uint32_t primary)
{
    // A second plug-in keeps what the first one found.
    if (savedScreen.isValid())
        return;
    savedScreen = screen;
    savedScreenMm = screenMm;
    savedPrimary = primary;
    // A flag of its own, because 0 is a valid saved value: it stands for no primary output.
    primarySaved = true;
}

bool RandrVirtualDisplay::plugOut()
{
    Display d;
    if (!d.ok)
        return false;
    // Both forms are tried, whatever onlyLogical says, so a monitor left by an earlier run goes
    // too. The screen keeps its grown size until applyStoredSettings().
    bool removed = removeCrtcMonitor(d);
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    if (!ours.isNull()) {
        const xcb_atom_t atom = d.nameAtom(false);
        // check() stands first so that the request is sent even when a CRTC monitor was already
        // removed.
        removed = check(d, xcb_randr_delete_monitor_checked(d.conn, d.root, atom), "removing the monitor") || removed;
    }
    if (removed)
        onlyLogical = false;
    return removed;
}

void RandrVirtualDisplay::applyStoredSettings()
{
    Display d;
    if (!d.ok)
        return;
    QRect ours, primary, others;
    d.monitors(&ours, &primary, &others);
    Reply<Resources> res = resources(d);
    if (!ours.isNull() || (res && ourMode(res.get())))
        return; // still plugged in
    // Back to the size before the plug-in; after a restart of this program,
    // to the box around the remaining monitors.
    QSize px = savedScreen, mm = savedScreenMm;
    // others ending at column 1919 and row 1079 gives 1920 x 1080.
    if (!px.isValid() && !others.isEmpty()) {
        px = QSize(others.right() + 1, others.bottom() + 1);
        mm = QSize(d.mmFor(px.width(), d.screen.width(), d.screenMm.width()),
                   d.mmFor(px.height(), d.screen.height(), d.screenMm.height()));
    }
    if (px.isValid() && (px != d.screen || mm != d.screenMm))
        d.setScreenSize(px, mm);
    if (primarySaved && primaryOutput(d) != savedPrimary)
        check(d, xcb_randr_set_output_primary_checked(d.conn, d.root, savedPrimary), "restoring the primary output");
    // Forgetting the layout lets the next plug-in record a fresh one; rememberLayout() ignores new
    // values while savedScreen is valid.
    savedScreen = QSize();
    savedScreenMm = QSize();
    primarySaved = false;
}

} // namespace platform
