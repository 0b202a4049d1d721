/*
 * Reads the monitor layout of the X display and hands out copies of it. LayoutConnection is one
 * connection that can ask the server and notices when its last answer has gone stale. The
 * watcher's background thread owns one, and a calling thread opens another of its own when the
 * watcher has nothing to give yet or a fresh answer is wanted. Plain calls to currentScreenLayout
 * try the watcher first, and those calls are also what starts its thread and keeps it running. The
 * virtual monitor lookups force a fresh layout first, because they go on to use the calling
 * thread's connection.
 */
#include "platform/x11screen.h"
#include "platform/x11common.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

QRect ScreenLayout::extendedRect() const
{
    // The lowest index wins: with three monitors and primary 1 this is monitors[0], with primary 0
    // it is monitors[1].
    for (int i = 0; i < count; ++i)
        if (i != primary)
            return monitors[i];
    return QRect();
}

namespace {

struct LayoutConnection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    bool randr15 = false;
    uint8_t randrEventBase = 0;
    // Starts true so that the first look asks the server although no event has arrived yet.
    bool stale = true;
    std::chrono::steady_clock::time_point refreshedAt;
    ScreenLayout cached;

    bool open()
    {
        const xcb_screen_t* screen = platform::connectToDefaultScreen(&conn);
        if (!screen)
            return false;
        root = screen->root;

        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_randr_id);
        if (ext && ext->present) {
            xcb_randr_query_version_reply_t* v =
                xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr);
            if (v) {
                // GetMonitors came with RandR 1.5. With an older server randr15 stays false and
                // refresh() falls back to the size of the root window.
                randr15 = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5);
                free(v);
            }
            randrEventBase = ext->first_event;
            xcb_randr_select_input(conn, root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
            // The event selection has to leave the output buffer now, or changes made before the
            // next request would go unreported.
            xcb_flush(conn);
        }
        return true;
    }

    ~LayoutConnection()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    void drainEvents()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
            // Any RandR notification may move or resize a monitor.
            const uint8_t type = ev->response_type & 0x7f;
            // RandR has two event codes, the screen change at the base and the general notify
            // right after it, hence the range of two. The mask above drops the bit that marks
            // events sent by another client.
            if (type >= randrEventBase && type < randrEventBase + 2)
                stale = true;
            free(ev);
        }
    }

    // Builds the layout in a local and stores it whole at the end. A failed reply leaves count at
    // 0, which is cached like any other result until the next refresh.
    void refresh()
    {
        ScreenLayout l;
        if (randr15) {
            xcb_randr_get_monitors_reply_t* r =
                xcb_randr_get_monitors_reply(conn, xcb_randr_get_monitors(conn, root, 1), nullptr);
            if (r) {
                xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(r);
                // Without a monitor marked primary, the first one of a real
                // output stands for it, never a logical one added beside it.
                int marked = -1, firstAutomatic = -1;
                for (; it.rem && l.count < ScreenLayout::MaxMonitors; xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t* m = it.data;
                    if (m->width == 0 || m->height == 0)
                        continue;
                    // Both indexes are taken before l.count goes up, so they name the slot this
                    // monitor is about to get. Empty monitors were skipped above and use up no
                    // index.
                    if (m->primary && marked < 0)
                        marked = l.count;
                    if (m->automatic && firstAutomatic < 0)
                        firstAutomatic = l.count;
                    l.monitors[l.count++] = QRect(m->x, m->y, m->width, m->height);
                }
                l.primary = marked >= 0 ? marked : (firstAutomatic >= 0 ? firstAutomatic : 0);
                free(r);
            }
        } else {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, root), nullptr);
            if (g) {
                l.monitors[l.count++] = QRect(0, 0, g->width, g->height);
                free(g);
            }
        }
        // Uniting with the empty starting rectangle gives the other one, so 1920x1080 at 0,0 and
        // 1280x1024 at 1920,0 end as 3200x1080 at 0,0.
        for (int i = 0; i < l.count; ++i)
            l.virtualDesktop = l.virtualDesktop.united(l.monitors[i]);
        cached = l;
        stale = false;
    }
};

// One per thread, so its requests and cached layout need no lock.
thread_local std::unique_ptr<LayoutConnection> threadConnection;

// One thread per process keeps the layout, so that the capture loop, which
// asks on every frame, reads a copy and never waits on (or allocates for)
// an X reply.
class LayoutWatcher {
public:
    static LayoutWatcher& instance()
    {
        static LayoutWatcher w;
        return w;
    }

    // False until the first reading, and after the display went away.
    bool read(ScreenLayout* layout)
    {
        std::lock_guard<std::mutex> g(lock);
        // Noted even when there is nothing to hand out: run() ends once more than five seconds
        // pass without a call here.
        lastRead = std::chrono::steady_clock::now();
        if (!valid) {
            startLocked();
            return false;
        }
        *layout = cached;
        return true;
    }

    void publish(const ScreenLayout& layout)
    {
        std::lock_guard<std::mutex> g(lock);
        if (!valid)
            return; // the watcher's own reading decides when copies are served
        cached = layout;
    }

    ~LayoutWatcher()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            // Set before the wake-up is written, so the thread finds it as soon as poll returns.
            stopping = true;
        }
        if (wake >= 0) {
            const uint64_t one = 1;
            (void)!write(wake, &one, sizeof one);
        }
        if (thread.joinable())
            thread.join();
        // Closed only after the join, because the thread polls this descriptor.
        if (wake >= 0)
            close(wake);
    }

private:
    void startLocked()
    {
        // running is already true while a new thread has not published anything yet, so repeated
        // reads in that time do not start a second one.
        if (running || stopping)
            return;
        // A display that went away is tried again at most once a second.
        const auto now = std::chrono::steady_clock::now();
        // A zero startedAt means no waiting: it is so before the first start and after run() has
        // stopped for want of readers.
        if (startedAt.time_since_epoch().count() != 0 && now - startedAt < std::chrono::seconds(1))
            return;
        startedAt = now;
        if (wake < 0)
            wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0)
            return;
        // A thread that ended by itself is still joinable, and assigning over it would terminate
        // the process. Joining under the lock cannot deadlock, since run() clears running the last
        // time it takes the lock.
        if (thread.joinable())
            thread.join();
        running = true;
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        LayoutConnection c;
        const bool opened = c.open();
        const int fd = opened ? xcb_get_file_descriptor(c.conn) : -1;
        auto refreshed = std::chrono::steady_clock::time_point();
        while (opened && !xcb_connection_has_error(c.conn)) {
            c.drainEvents();
            const auto now = std::chrono::steady_clock::now();
            if (c.stale || now - refreshed >= std::chrono::milliseconds(250)) {
                c.refresh();
                refreshed = now;
                // Held for the copy only. The request above ran without the lock, so readers do
                // not wait for the server.
                std::lock_guard<std::mutex> g(lock);
                cached = c.cached;
                valid = true;
            }
            // The timeout keeps the refresh going when no event comes. wake is written only at
            // shutdown, so nobody has to read it empty.
            pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(p, 2, 250);
            std::lock_guard<std::mutex> g(lock);
            if (stopping)
                break;
            // Nobody asked for a while: stop asking the server too.
            if (std::chrono::steady_clock::now() - lastRead > std::chrono::seconds(5)) {
                // Lifts the once-a-second limit, so that the next read() can start a new thread at
                // once.
                startedAt = std::chrono::steady_clock::time_point();
                break;
            }
        }
        std::lock_guard<std::mutex> g(lock);
        // Reached on every way out, also when the display could not be opened. From here on read()
        // returns false and may start the thread again.
        valid = false;
        running = false;
    }

    std::mutex lock;
    ScreenLayout cached;
    bool valid = false;
    bool running = false;
    bool stopping = false;
    int wake = -1;
    std::chrono::steady_clock::time_point startedAt, lastRead;
    std::thread thread;
};

} // namespace

bool currentScreenLayout(ScreenLayout* layout, bool fresh)
{
    *layout = ScreenLayout();
    if (!fresh && LayoutWatcher::instance().read(layout))
        return true;
    if (threadConnection && xcb_connection_has_error(threadConnection->conn))
        threadConnection.reset();
    if (!threadConnection) {
        std::unique_ptr<LayoutConnection> c(new LayoutConnection);
        if (!c->open())
            return false;
        threadConnection = std::move(c);
    }
    LayoutConnection& c = *threadConnection;
    // Drained first, so that a change already queued marks the cache stale before the test below.
    c.drainEvents();
    // Logical monitors come and go without any RandR event: ask again at
    // least four times a second.
    const auto now = std::chrono::steady_clock::now();
    if (fresh || c.stale || now - c.refreshedAt > std::chrono::milliseconds(250)) {
        c.refresh();
        c.refreshedAt = now;
    }
    *layout = c.cached;
    // What was just asked for is newer than the watcher's copy.
    if (fresh)
        LayoutWatcher::instance().publish(c.cached);
    return true;
}

} // namespace platform

namespace platform {

QRect namedMonitorRect(const char* name)
{
    ScreenLayout layout;
    // The fresh call also leaves this thread with an open connection, which the rest works on.
    // Without RandR 1.5 there are no named monitors to look through.
    if (!currentScreenLayout(&layout, true) || !threadConnection || !threadConnection->randr15)
        return QRect();
    LayoutConnection& c = *threadConnection;
    QRect found;
    // Asks only for an atom that already exists. A name nobody has interned cannot belong to a
    // monitor, so NONE means not found.
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c.conn, xcb_intern_atom(c.conn, 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!a)
        return found;
    const xcb_atom_t atom = a->atom;
    free(a);
    if (atom == XCB_ATOM_NONE)
        return found;
    xcb_randr_get_monitors_reply_t* r = xcb_randr_get_monitors_reply(c.conn, xcb_randr_get_monitors(c.conn, c.root, 1), nullptr);
    if (!r)
        return found;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
         xcb_randr_monitor_info_next(&it))
        if (it.data->name == atom)
            found = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
    free(r);
    return found;
}

QRect virtualMonitorRect()
{
    const QRect logical = namedMonitorRect(kVirtualMonitorName);
    if (!logical.isEmpty() || !threadConnection)
        return logical;
    LayoutConnection& c = *threadConnection;
    xcb_randr_get_screen_resources_current_reply_t* res = xcb_randr_get_screen_resources_current_reply(
        c.conn, xcb_randr_get_screen_resources_current(c.conn, c.root), nullptr);
    if (!res)
        return QRect();
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res);
    const uint8_t* names = xcb_randr_get_screen_resources_current_names(res);
    const int namesLength = xcb_randr_get_screen_resources_current_names_length(res);
    const size_t ourLength = strlen(kVirtualMonitorName);
    xcb_randr_mode_t mode = 0;
    // The names lie end to end without terminators, so at is the sum of the lengths before: after
    // names of 9 and 8 bytes the third starts at 17. It therefore advances for modes that do not
    // match as well.
    for (int i = 0, at = 0; i < xcb_randr_get_screen_resources_current_modes_length(res); ++i) {
        const int len = modes[i].name_len;
        if (at + len > namesLength)
            break;
        if (size_t(len) == ourLength && memcmp(names + at, kVirtualMonitorName, ourLength) == 0)
            mode = modes[i].id;
        at += len;
    }
    QRect found;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res);
    // mode is still 0 when no name matched. A disabled CRTC reports 0 too, so the loop must not
    // run then or it would match one of those.
    for (int i = 0; mode && found.isEmpty() && i < xcb_randr_get_screen_resources_current_crtcs_length(res); ++i) {
        xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(
            c.conn, xcb_randr_get_crtc_info(c.conn, crtcs[i], res->config_timestamp), nullptr);
        if (crtc && crtc->mode == mode)
            found = QRect(crtc->x, crtc->y, crtc->width, crtc->height);
        free(crtc);
    }
    free(res);
    return found;
}

} // namespace platform
