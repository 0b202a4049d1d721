// Test helper: makes top-level windows of the kinds a desktop has (normal,
// dock, transient dialog, minimised) in a process of its own, and changes
// them on command, so tests can look at another program's windows.
//
// Commands, one a line on standard input; every one is answered on standard
// output with "ok ..." or "error ...":
//   make NAME KIND W H X Y RRGGBB   KIND: normal dock dialog:OWNER minimised
//                                   answers "ok NAME 0xID"
//   title NAME HEX                  _NET_WM_NAME set to these raw bytes
//   longtitle NAME N                a title of N letters
//   lyingicon NAME                  an icon whose size says more than its data
//   icon NAME W H RRGGBB            a true icon of one colour
//   resize NAME W H | move NAME X Y | raise NAME | destroy NAME
//   iconify NAME | sync
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What paint() needs to know about a window. The size follows the server's notifications, not the
// commands, so a size the window manager imposes is painted correctly too.
struct Win {
    xcb_window_t id = 0;
    uint32_t rgb = 0;
    int w = 0, h = 0;
};

xcb_connection_t* conn;
xcb_screen_t* screen;
xcb_ewmh_connection_t ewmh;
// Keyed by the name given to make, which later commands use; pump() searches it by window id
// instead.
std::map<std::string, Win> windows;
xcb_gcontext_t gc;

// A window's picture: its colour with a darker band and a white square, so
// that a codec and a comparison have edges to keep.
void paint(const Win& w)
{
    // One graphics context serves all three fills, so its foreground is changed before each.
    uint32_t v[] = {w.rgb};
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, v);
    xcb_rectangle_t all {0, 0, uint16_t(w.w), uint16_t(w.h)};
    xcb_poly_fill_rectangle(conn, w.id, gc, 1, &all);
    // Halves each channel: 0xd04020 becomes 0x682010. The mask removes the bit that the shift
    // carries from one channel into the next.
    v[0] = (w.rgb >> 1) & 0x7f7f7f;
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, v);
    xcb_rectangle_t band {0, int16_t(w.h / 3), uint16_t(w.w), uint16_t(w.h / 3)};
    xcb_poly_fill_rectangle(conn, w.id, gc, 1, &band);
    v[0] = 0xffffff;
    xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, v);
    // The side comes from the width in both directions: a 640 x 360 window gets a 128-pixel square
    // at (80, 45).
    xcb_rectangle_t sq {int16_t(w.w / 8), int16_t(w.h / 8), uint16_t(w.w / 5), uint16_t(w.w / 5)};
    xcb_poly_fill_rectangle(conn, w.id, gc, 1, &sq);
}

// Handles the events that have arrived, without blocking; the waiting is done by poll() in main().
void pump()
{
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
        // The top bit marks events sent by another client, such as a window manager's own
        // ConfigureNotify. Masking it off lets those count as well.
        if ((ev->response_type & 0x7f) == XCB_EXPOSE) {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
            for (auto& kv : windows)
                if (kv.second.id == e->window)
                    paint(kv.second);
        } else if ((ev->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
            for (auto& kv : windows)
                if (kv.second.id == e->window) {
                    // Only the size is stored. The repaint comes with the Expose that a resize
                    // causes, since the window keeps the default bit gravity, which discards its
                    // contents.
                    kv.second.w = e->width;
                    kv.second.h = e->height;
                }
        }
        free(ev);
    }
    // The fills are only queued until this sends them.
    xcb_flush(conn);
}

// Waits for the server's verdict on a request made with a _checked call. On failure it prints the
// answer line itself, so the caller must not print another.
bool check(xcb_void_cookie_t c, const char* what)
{
    xcb_generic_error_t* e = xcb_request_check(conn, c);
    if (e) {
        printf("error %s X error %d\n", what, e->error_code);
        free(e);
        return false;
    }
    return true;
}

// The bytes go out as they are, with an explicit length, so text that is not valid UTF-8 reaches
// the property unchanged.
void setName(xcb_window_t w, const std::string& bytes)
{
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                        uint32_t(bytes.size()), bytes.data());
}

// Creates and describes the window, maps it and prints the answer. The properties are set before
// the map because a window manager reads them when it takes the window over.
void make(const std::string& name, const std::string& kind, int w, int h, int x, int y, uint32_t rgb)
{
    Win win;
    win.id = xcb_generate_id(conn);
    win.rgb = rgb;
    win.w = w;
    win.h = h;
    // The values must stand in the order of their mask bits, background before events. Structure
    // events bring the ConfigureNotify that pump() reads.
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, win.id, screen->root, int16_t(x), int16_t(y), uint16_t(w),
                      uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    setName(win.id, name);
    // WM_CLASS is two zero-terminated strings: 5 letters, a zero, 11 letters and the literal's own
    // final zero make 18 bytes.
    xcb_icccm_set_wm_class(conn, win.id, 18, "scene\0SceneWindow");
    // Ask the window manager to keep the position we chose.
    xcb_size_hints_t hints {};
    xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    xcb_icccm_set_wm_normal_hints(conn, win.id, &hints);
    xcb_atom_t type = ewmh._NET_WM_WINDOW_TYPE_NORMAL;
    if (kind == "dock")
        type = ewmh._NET_WM_WINDOW_TYPE_DOCK;
    else if (kind.rfind("dialog:", 0) == 0) {
        type = ewmh._NET_WM_WINDOW_TYPE_DIALOG;
        // The owner must have been made earlier; with an unknown one the window is still a dialog,
        // but transient for nobody.
        const auto owner = windows.find(kind.substr(7));
        if (owner != windows.end())
            xcb_icccm_set_wm_transient_for(conn, win.id, owner->second.id);
    }
    xcb_ewmh_set_wm_window_type(&ewmh, win.id, 1, &type);
    if (kind == "minimised") {
        xcb_icccm_wm_hints_t wmh {};
        xcb_icccm_wm_hints_set_iconic(&wmh);
        xcb_icccm_set_wm_hints(conn, win.id, &wmh);
    }
    xcb_map_window(conn, win.id);
    windows[name] = win;
    xcb_flush(conn);
    // Creation is not checked, so ok means that the requests were sent. A sync afterwards waits
    // until the server has handled them.
    printf("ok %s 0x%x\n", name.c_str(), win.id);
}

} // namespace

int main()
{
    // Output to a pipe is fully buffered by default, and the other side would wait for an answer
    // still lying in the buffer.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int screenNumber = 0;
    conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn)) {
        printf("error no display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The display name may select a screen other than the first, as :0.1 does.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen = it.data;
    xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(conn, &ewmh), nullptr);
    gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, screen->root, 0, nullptr);
    // Said only once the atoms and the graphics context exist, as the commands need both.
    printf("ready\n");

    std::string line;
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(conn), POLLIN, 0}};
        // Watches the commands and the X connection together, so windows are repainted while no
        // command comes. The 100 ms limit matters too: events that xcb read while waiting for a
        // reply sit in its own queue, where poll() cannot see them.
        if (poll(fds, 2, 100) < 0)
            break;
        pump();
        // A closed pipe may report only POLLHUP; getline then fails and the loop ends.
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        // The sender has to wait for each answer before the next command, because poll() does not
        // see lines already buffered here.
        if (!std::getline(std::cin, line))
            break;
        std::istringstream in(line);
        std::string cmd, name;
        in >> cmd >> name;
        auto found = windows.find(name);
        const bool known = found != windows.end();
        const xcb_window_t id = known ? found->second.id : 0;
        // make and sync stand before the test for a known window: one names a new window, the
        // other names none.
        if (cmd == "make") {
            std::string kind, colour;
            int w = 0, h = 0, x = 0, y = 0;
            in >> kind >> w >> h >> x >> y >> colour;
            make(name, kind, w, h, x, y, uint32_t(strtoul(colour.c_str(), nullptr, 16)));
            continue;
        }
        if (cmd == "sync") {
            // A request with a reply is a round trip. When it returns, the server has handled
            // everything sent before and the resulting events are queued for pump(). It does not
            // wait for the window manager.
            free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
            pump();
            printf("ok sync\n");
            continue;
        }
        if (!known) {
            printf("error unknown window %s\n", name.c_str());
            continue;
        }
        bool ok = true;
        if (cmd == "title") {
            std::string hex, bytes;
            in >> hex;
            // Two digits make one byte, so 476dff gives three; an odd last digit is ignored.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(char(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
            setName(id, bytes);
        } else if (cmd == "longtitle") {
            int n = 0;
            in >> n;
            setName(id, std::string(size_t(n), 'W'));
        } else if (cmd == "lyingicon") {
            // Says 1000 x 1000, carries ten pixels.
            std::vector<uint32_t> data {1000, 1000};
            data.resize(12, 0xff00ff00);
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                                uint32_t(data.size()), data.data());
        } else if (cmd == "icon") {
            int w = 0, h = 0;
            std::string colour;
            in >> w >> h >> colour;
            std::vector<uint32_t> data {uint32_t(w), uint32_t(h)};
            // Width and height come first, then one opaque ARGB value a pixel: a 16 x 16 icon
            // takes 258 values.
            data.resize(2 + size_t(w) * h, 0xff000000u | uint32_t(strtoul(colour.c_str(), nullptr, 16)));
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                                uint32_t(data.size()), data.data());
        } else if (cmd == "resize") {
            uint32_t v[2] = {0, 0};
            in >> v[0] >> v[1];
            // The stored size is left alone here; ConfigureNotify brings the one that really took
            // effect.
            ok = check(xcb_configure_window_checked(conn, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v),
                       "resize");
        } else if (cmd == "move") {
            // Signed, so a window can be put partly left of the screen or above it.
            int32_t v[2] = {0, 0};
            in >> v[0] >> v[1];
            ok = check(xcb_configure_window_checked(conn, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, v), "move");
        } else if (cmd == "raise") {
            // Asks the window manager first, then restacks directly, which also works on a server
            // where none is running.
            xcb_ewmh_request_change_active_window(&ewmh, 0, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                                  XCB_NONE);
            const uint32_t v[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(conn, id, XCB_CONFIG_WINDOW_STACK_MODE, v);
        } else if (cmd == "iconify") {
            // ICCCM: WM_CHANGE_STATE with IconicState to the root.
            xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 15, "WM_CHANGE_STATE"), nullptr);
            xcb_client_message_event_t ev {};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = id;
            ev.type = a ? a->atom : 0;
            ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
            free(a);
            // The message goes to the root with the masks a window manager selects there; sent to
            // the window itself it would not reach the manager.
            xcb_send_event(conn, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
        } else if (cmd == "destroy") {
            xcb_destroy_window(conn, id);
            // Events still queued for this window then match no entry in pump() and are passed
            // over.
            windows.erase(found);
        } else {
            printf("error unknown command %s\n", cmd.c_str());
            continue;
        }
        xcb_flush(conn);
        // When ok is false, check() has already printed the error line.
        if (ok)
            printf("ok %s\n", cmd.c_str());
    }
    xcb_disconnect(conn);
    return 0;
}
