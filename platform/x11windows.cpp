/*
 * Lists the windows that can be shared, reads their title, icon and place, brings one back, and
 * grabs pictures of one. The query functions share one connection per thread, opened by
 * connection() on first use, and answer with an empty value, 0 or false when the display cannot be
 * reached. X11WindowGrabber opens a connection of its own, because the redirection and the shared
 * segment it sets up last as long as that connection. Its constructor settles the frame, size and
 * pixel format once; grab() then refills the same pixel buffer on each call.
 */
#include "platform/x11windows.h"
#include "platform/x11common.h"

#include "platform/x11cursor.h"
#include "platform/x11pixels.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// Owns a reply that xcb allocated with malloc, hence free and not delete. Copying is off because
// two owners would free the same block. A null reply is allowed and tests false.
template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* r = nullptr) : p(r) {}
    ~Reply() { free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Titles longer than this are cut when read (a title is shown in one row).
constexpr uint32_t kTitleWords = 16384;   // 64 KiB
constexpr uint32_t kIconWords = 1 << 20;  // 4 MiB of icon data at most
// Also holds width times height to 1048576, so the size arithmetic on icons cannot overflow.
constexpr int kMaxIconSide = 1024;
constexpr int kBringBackMs = 3000;  // how long a minimised window may take to come back

// One connection per thread: the chooser asks on the GUI thread, the
// capture worker and the session on theirs.
struct Connection {
    xcb_connection_t* conn = nullptr;
    int screenNumber = 0;
    xcb_window_t root = 0;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    xcb_atom_t wmState = 0;
    xcb_atom_t wmTransientFor = XCB_ATOM_WM_TRANSIENT_FOR;

    bool open()
    {
        const xcb_screen_t* screen = platform::connectToDefaultScreen(&conn, &screenNumber);
        if (!screen)
            return false;
        root = screen->root;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, &ewmh);
        ewmhReady = cookies && xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr);
        // The 0 lets the server create the atom, so it exists even before a window manager has
        // used it; 8 is the length of the name. Should the reply fail, wmState stays 0 and
        // minimizedOn() is left with its _NET_WM_STATE test.
        Reply<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 8, "WM_STATE"), nullptr));
        if (a)
            wmState = a->atom;
        return ewmhReady;
    }

    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (conn)
            xcb_disconnect(conn);
    }
};

thread_local std::unique_ptr<Connection> threadConnection;

Connection* connection()
{
    if (threadConnection && xcb_connection_has_error(threadConnection->conn))
        threadConnection.reset();
    if (!threadConnection) {
        std::unique_ptr<Connection> c(new Connection);
        // On failure c goes out of scope and its destructor closes what was opened. Nothing is
        // remembered, so the next call tries again.
        if (!c->open())
            return nullptr;
        threadConnection = std::move(c);
    }
    return threadConnection.get();
}

// Comes back on the heap because a Reply can be neither copied nor moved; the caller owns it. The
// object itself is not null even when the request failed, so callers test the Reply inside. words
// limits the read in units of four bytes, whatever the property's format.
Reply<xcb_get_property_reply_t>* newProperty(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type,
                                             uint32_t words)
{
    xcb_get_property_cookie_t c = xcb_get_property(conn, 0, w, atom, type, 0, words);
    xcb_generic_error_t* err = nullptr;
    auto* r = new Reply<xcb_get_property_reply_t>(xcb_get_property_reply(conn, c, &err));
    free(err);
    return r;
}

// The 32-bit words of a property (empty when missing or of another format).
std::vector<uint32_t> property32(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t atom, xcb_atom_t type,
                                 uint32_t words)
{
    std::unique_ptr<Reply<xcb_get_property_reply_t>> r(newProperty(conn, w, atom, type, words));
    std::vector<uint32_t> out;
    if (*r && (*r)->format == 32) {
        // The length is in bytes: 12 bytes give three words.
        const int n = xcb_get_property_value_length((*r).p) / 4;
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value((*r).p));
        out.assign(v, v + n);
    }
    return out;
}

bool contains(const std::vector<uint32_t>& list, xcb_atom_t a)
{
    // Atom 0 stands for none, so it is not looked for even if the list holds a 0.
    return a && std::find(list.begin(), list.end(), a) != list.end();
}

bool minimizedOn(Connection& c, xcb_window_t w)
{
    // Either sign is enough, the window manager's WM_STATE or the hidden flag below. A window that
    // is gone has neither property and so counts as not minimised.
    const std::vector<uint32_t> state = property32(c.conn, w, c.wmState, XCB_GET_PROPERTY_TYPE_ANY, 2);
    if (!state.empty() && state[0] == 3) // IconicState
        return true;
    return contains(property32(c.conn, w, c.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64), c.ewmh._NET_WM_STATE_HIDDEN);
}

// The child of the root that holds the window (the window manager's frame,
// or the window itself without one). 0 when the window is gone.
xcb_window_t frameOf(Connection& c, xcb_window_t w)
{
    // Climbs one parent per round trip. The bound of 32 levels ends the climb even if windows are
    // being moved around in the tree meanwhile.
    for (int depth = 0; depth < 32 && w; ++depth) {
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c.conn, xcb_query_tree(c.conn, w), &err));
        free(err);
        if (!t)
            return 0;
        // A parent of 0 means that w is the root itself, so the id from desktopWindow() comes back
        // unchanged.
        if (t->parent == c.root || t->parent == 0)
            return w;
        w = t->parent;
    }
    return 0;
}

bool shareable(Connection& c, xcb_window_t w)
{
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c.conn, xcb_get_window_attributes(c.conn, w), &err));
    free(err);
    if (!a) // not a window (any more)
        return false;
    if (a->override_redirect || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return false;
    // An owned window (a dialog of another window) goes with its owner.
    const std::vector<uint32_t> owner = property32(c.conn, w, c.wmTransientFor, XCB_ATOM_WINDOW, 1);
    if (!owner.empty() && owner[0] != 0)
        return false;
    // Desktops, docks and panels, tool windows, menus and other helpers.
    const std::vector<uint32_t> types = property32(c.conn, w, c.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
    const xcb_atom_t excluded[] = {
        c.ewmh._NET_WM_WINDOW_TYPE_DESKTOP, c.ewmh._NET_WM_WINDOW_TYPE_DOCK,
        c.ewmh._NET_WM_WINDOW_TYPE_TOOLBAR, c.ewmh._NET_WM_WINDOW_TYPE_MENU,
        c.ewmh._NET_WM_WINDOW_TYPE_UTILITY, c.ewmh._NET_WM_WINDOW_TYPE_SPLASH,
        c.ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, c.ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU,
        c.ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, c.ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION,
        c.ewmh._NET_WM_WINDOW_TYPE_COMBO, c.ewmh._NET_WM_WINDOW_TYPE_DND,
    };
    // Only the first type counts, since EWMH has windows list their types in order of preference.
    // A window that sets none passes.
    if (!types.empty() && std::find(std::begin(excluded), std::end(excluded), types[0]) != std::end(excluded))
        return false;
    const std::vector<uint32_t> state = property32(c.conn, w, c.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64);
    if (contains(state, c.ewmh._NET_WM_STATE_SKIP_TASKBAR))
        return false;
    // Shown, or minimised (which still counts as visible); never withdrawn.
    if (a->map_state == XCB_MAP_STATE_UNMAPPED && !minimizedOn(c, w))
        return false;
    return true;
}

QString titleOn(Connection& c, xcb_window_t w)
{
    std::unique_ptr<Reply<xcb_get_property_reply_t>> r(
        newProperty(c.conn, w, c.ewmh._NET_WM_NAME, c.ewmh.UTF8_STRING, kTitleWords));
    if (*r && (*r)->format == 8 && xcb_get_property_value_length((*r).p) > 0)
        return titleFromProperty(static_cast<const char*>(xcb_get_property_value((*r).p)),
                                 xcb_get_property_value_length((*r).p), true);
    // Reached when _NET_WM_NAME is missing, empty or not made of bytes. reset() frees the first
    // reply before the new one takes its place.
    r.reset(newProperty(c.conn, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleWords));
    // WM_NAME may come in several types. UTF8_STRING is decoded as such and the others are read as
    // Latin-1.
    if (*r && (*r)->format == 8)
        return titleFromProperty(static_cast<const char*>(xcb_get_property_value((*r).p)),
                                 xcb_get_property_value_length((*r).p), (*r)->type == c.ewmh.UTF8_STRING);
    return QString();
}

} // namespace

QString titleFromProperty(const char* data, int size, bool utf8)
{
    if (!data || size <= 0)
        return QString();
    // The limit counts bytes, not characters.
    size = std::min(size, kMaxTitleBytes);
    return utf8 ? QString::fromUtf8(data, size) : QString::fromLatin1(data, size);
}

// The data is a run of icons, each a width, a height and then width times height ARGB words. The
// scan only remembers where the best one starts and copies that one at the end. Empty data never
// enters the loop and gives a null image.
QImage iconFromNetWmIcon(const uint32_t* data, size_t words, int preferred)
{
    size_t best = 0;
    int bestW = 0, bestH = 0;
    bool found = false;
    size_t at = 0;
    while (at + 2 <= words) {
        const uint32_t w = data[at], h = data[at + 1];
        if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide)
            break; // a lying size: nothing after it can be trusted
        const size_t n = static_cast<size_t>(w) * h;
        // The loop condition guarantees at + 2 <= words, so the subtraction cannot wrap. An icon
        // cut off by the read limit ends the scan, while those found before it still count.
        if (n > words - at - 2)
            break;
        // Nearest not below the wanted size; else the largest.
        const int side = static_cast<int>(std::max(w, h));
        const int bestSide = std::max(bestW, bestH);
        // With 32 wanted and sides 16, 48, 64, 32 in the data: 16 is taken as the first, 48
        // replaces it because 16 is too small, 64 is refused as farther off than 48, and 32 wins
        // at the end. If all are too small, the largest stays.
        const bool better = !found || (bestSide < preferred ? side > bestSide : (side >= preferred && side < bestSide));
        if (better) {
            best = at;
            bestW = static_cast<int>(w);
            bestH = static_cast<int>(h);
            found = true;
        }
        // A 16x16 icon at 0 takes 2 + 256 words, so the next header is read at 258.
        at += 2 + n;
    }
    if (!found)
        return QImage();
    // Format_ARGB32 keeps a pixel as one 32-bit word in native byte order, just as the property
    // does, so whole rows can be copied unchanged.
    QImage img(bestW, bestH, QImage::Format_ARGB32);
    for (int y = 0; y < bestH; ++y)
        memcpy(img.scanLine(y), data + best + 2 + static_cast<size_t>(y) * bestW, static_cast<size_t>(bestW) * 4);
    return img;
}

std::vector<WindowInfo> shareableWindows(WindowId exclude)
{
    std::vector<WindowInfo> out;
    Connection* c = connection();
    if (!c)
        return out;
    std::vector<uint32_t> stack =
        property32(c->conn, c->root, c->ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1 << 16);
    if (stack.empty()) {
        // No window manager: the root's children, bottom to top.
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c->conn, xcb_query_tree(c->conn, c->root), &err));
        free(err);
        if (t) {
            const xcb_window_t* ch = xcb_query_tree_children(t.p);
            stack.assign(ch, ch + xcb_query_tree_children_length(t.p));
        }
    }
    // Both lists run from bottom to top, so walking backwards puts the topmost window first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const xcb_window_t w = *it;
        if (w == exclude || w == 0)
            continue;
        // Tested before shareable(), which costs several round trips for each window.
        if (std::any_of(out.begin(), out.end(), [w](const WindowInfo& i) { return i.id == w; }))
            continue;
        if (!shareable(*c, w))
            continue;
        WindowInfo info;
        info.id = w;
        info.title = titleOn(*c, w);
        out.push_back(info);
    }
    return out;
}

WindowId desktopWindow()
{
    Connection* c = connection();
    return c ? c->root : 0;
}

QString windowTitle(WindowId window)
{
    Connection* c = connection();
    return c ? titleOn(*c, static_cast<xcb_window_t>(window)) : QString();
}

QImage windowIcon(WindowId window, int preferred)
{
    Connection* c = connection();
    if (!c)
        return QImage();
    const std::vector<uint32_t> data =
        property32(c->conn, static_cast<xcb_window_t>(window), c->ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, kIconWords);
    // A window without the property gives an empty vector and so a null image.
    return iconFromNetWmIcon(data.data(), data.size(), preferred);
}

QRect windowFrameRect(WindowId window)
{
    Connection* c = connection();
    if (!c || !window)
        return QRect();
    // The frame is asked, not the window: as a child of the root its position is in root
    // coordinates, whereas the window's own position is relative to the frame around it.
    const xcb_window_t frame = frameOf(*c, static_cast<xcb_window_t>(window));
    if (!frame)
        return QRect();
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c->conn, xcb_get_geometry(c->conn, frame), &err));
    free(err);
    if (!g)
        return QRect();
    // Width and height leave out the border, while x and y name its outer corner. A frame 800 wide
    // with a border of 2 is therefore 804 across.
    return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
}

bool windowExists(WindowId window)
{
    // Goes by geometry, which an unmapped window keeps, so a minimised window still exists.
    return !windowFrameRect(window).isEmpty();
}

bool windowMinimized(WindowId window)
{
    Connection* c = connection();
    return c && window && minimizedOn(*c, static_cast<xcb_window_t>(window));
}

bool activateWindow(WindowId window)
{
    Connection* c = connection();
    if (!c || !windowExists(window))
        return false;
    const xcb_window_t w = static_cast<xcb_window_t>(window);
    // Source 2 (a pager): window managers honour it without focus-stealing rules.
    xcb_ewmh_request_change_active_window(&c->ewmh, c->screenNumber, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    // Without a window manager a map request is what brings it back.
    xcb_map_window(c->conn, w);
    xcb_flush(c->conn);
    // The window manager acts in its own time. Callers go on as if the
    // window were back (a cast started on a still minimised window pauses
    // at once), so wait for it, a bounded time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBringBackMs);
    // Looks every 10 ms. A window that vanishes meanwhile has no state left and ends the wait too.
    // The result is true even when the time runs out, so it means that the window was asked to
    // come back, not that it has.
    while (minimizedOn(*c, w) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// ---------------------------------------------------------------------------

struct X11WindowGrabber::Private {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t frame = 0;
    bool composite = false;
    PixelFormat format;
    XFixesCursor cursor;
    // Null when no segment could be attached; grab() then has the pixels sent over the connection.
    unsigned char* shmAddress = nullptr;
    uint32_t shmSegment = 0;
    std::vector<unsigned char> raw;

    ~Private()
    {
        if (conn)
            xcb_disconnect(conn); // also ends the redirection and the segment attachment
        if (shmAddress)
            shmdt(shmAddress);
    }
};

// Finds the frame, checks its size and format, and sets up redirection and buffers. pixels is
// filled last, so every early return leaves it empty, which grab() takes as a failed set-up.
X11WindowGrabber::X11WindowGrabber(WindowId window) : d(new Private)
{
    const xcb_screen_t* screen = platform::connectToDefaultScreen(&d->conn);
    if (!screen) {
        if (xcb_connection_has_error(d->conn))
            error = QStringLiteral("cannot open the X display");
        return;
    }
    d->root = screen->root;

    // The frame: the root's child that holds the window.
    xcb_window_t w = static_cast<xcb_window_t>(window);
    for (int depth = 0; depth < 32 && w; ++depth) {
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(d->conn, xcb_query_tree(d->conn, w), &err));
        free(err);
        if (!t) {
            w = 0;
            break;
        }
        if (t->parent == d->root || t->parent == 0)
            break;
        w = t->parent;
    }
    if (!w) {
        error = QStringLiteral("window is gone");
        return;
    }
    d->frame = w;
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, w), &err));
    free(err);
    // Cleared because it still points at what was just freed; a call that left it untouched would
    // have it freed a second time below.
    err = nullptr;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, w), &err));
    free(err);
    if (!g || !a) {
        error = QStringLiteral("window is gone");
        return;
    }
    // Refused before the sides are multiplied into buffer sizes further down.
    if (g->width == 0 || g->height == 0 || g->width > kMaxSide || g->height > kMaxSide) {
        error = QStringLiteral("window size %1x%2 cannot be shared").arg(g->width).arg(g->height);
        return;
    }
    // Taken from the frame's visual and depth, as the frame is what gets read; the window inside
    // may use others.
    d->format = pixelFormatOf(d->conn, a->visual, g->depth);
    if (!d->format.valid()) {
        error = QStringLiteral("unsupported window pixel format (depth %1)").arg(g->depth);
        return;
    }

    const xcb_query_extension_reply_t* comp = xcb_get_extension_data(d->conn, &xcb_composite_id);
    if (comp && comp->present) {
        Reply<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(d->conn, xcb_composite_query_version(d->conn, 0, 4), nullptr));
        // Version 0.2 brought NameWindowPixmap, which grab() uses whenever composite is set.
        if (v && (v->major_version > 0 || v->minor_version >= 2)) {
            // Automatic redirection leaves it to the server to paint the window on the screen as
            // before. The checked form waits for the answer, so a refusal only switches composite
            // off.
            xcb_generic_error_t* e = xcb_request_check(
                d->conn, xcb_composite_redirect_window_checked(d->conn, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            d->composite = e == nullptr;
            free(e);
        }
    }
    // A notice, not a failure: set-up goes on, and grab() reads the frame straight from the
    // screen.
    if (!d->composite)
        error = QStringLiteral("no XComposite: covered parts of the window show what covers them");

    // Settled here for the grabber's whole life. grab() asks for this size each time, whatever the
    // window has been resized to since.
    frameWidth = g->width;
    frameHeight = g->height;
    // Sized by the stride of the frame's own format, since the server writes there unconverted.
    // pixels below has four bytes per pixel in any case.
    const size_t rawSize = static_cast<size_t>(d->format.stride(frameWidth)) * frameHeight;
    d->shmAddress = platform::attachSharedSegment(d->conn, rawSize, &d->shmSegment);
    d->cursor.init(d->conn, d->root);
    pixels.assign(static_cast<size_t>(frameWidth) * frameHeight * 4, 0);
}

X11WindowGrabber::~X11WindowGrabber() = default;

bool X11WindowGrabber::grab(bool drawCursor)
{
    // Also keeps the code below from using a connection or format that the constructor never
    // finished setting up.
    if (pixels.empty())
        return false;
    if (xcb_connection_has_error(d->conn)) {
        error = QStringLiteral("X connection lost");
        return false;
    }
    xcb_drawable_t drawable = d->frame;
    xcb_pixmap_t pixmap = 0;
    if (d->composite) {
        // The window's own off-screen picture: complete even where others cover it.
        pixmap = xcb_generate_id(d->conn);
        // Named anew on each grab, because the server gives a window new off-screen storage when
        // it is resized or mapped again, and an old name would keep showing the old picture.
        xcb_generic_error_t* e =
            xcb_request_check(d->conn, xcb_composite_name_window_pixmap_checked(d->conn, d->frame, pixmap));
        if (e) { // unmapped (minimised) or gone
            free(e);
            error = QStringLiteral("window cannot be rendered now");
            return false;
        }
        drawable = pixmap;
    }
    // Sent ahead of the image request and collected after it, which saves a round trip and keeps
    // position and picture close in time. Asked relative to the frame, so win_x and win_y need no
    // conversion before drawing.
    xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(d->conn, d->frame);
    bool ok = false;
    const int bpp = d->format.bytesPerPixel();
    if (d->shmAddress) {
        xcb_generic_error_t* e = nullptr;
        Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
            d->conn,
            xcb_shm_get_image(d->conn, drawable, 0, 0, frameWidth, frameHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              d->shmSegment, 0),
            &e));
        // The reply arrives once the server has written the pixels, so the segment may be read
        // from here on.
        ok = static_cast<bool>(r);
        free(e);
        if (ok)
            convertToBgrx(d->shmAddress, d->format.stride(frameWidth), d->format, pixels.data(), frameWidth, frameHeight);
    } else {
        xcb_generic_error_t* e = nullptr;
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
            d->conn, xcb_get_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, frameWidth, frameHeight, ~0u),
            &e));
        free(e);
        // A reply shorter than the frame is not converted, and ok stays false.
        if (r && xcb_get_image_data_length(r.p) >= frameWidth * frameHeight * bpp) {
            // Rows of 16-bit pixels are padded to 32 bits.
            const int stride = xcb_get_image_data_length(r.p) / frameHeight;
            convertToBgrx(xcb_get_image_data(r.p), stride, d->format, pixels.data(), frameWidth, frameHeight);
            ok = true;
        }
    }
    // Freed after success and failure alike, or the server would hold on to one more picture with
    // every grab.
    if (pixmap)
        xcb_free_pixmap(d->conn, pixmap);
    // Runs after a failed image too, so that the queue does not pile up, and before the drawing
    // below, so that the cursor has seen the latest events.
    while (xcb_generic_event_t* ev = xcb_poll_for_event(d->conn)) {
        d->cursor.handleEvent(ev);
        free(ev);
    }
    // Collected even when the image failed, since xcb keeps a reply in memory until someone claims
    // it.
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(d->conn, pointerCookie, nullptr));
    if (!ok) {
        error = QStringLiteral("window cannot be rendered now");
        return false;
    }
    // With the pointer on another screen, win_x and win_y do not tell a place in the frame, so
    // nothing is drawn. The grab still succeeds without a cursor.
    if (drawCursor && p && p->same_screen)
        d->cursor.draw(pixels.data(), frameWidth, frameHeight, p->win_x, p->win_y);
    return true;
}

} // namespace platform
