#pragma once
// Asks a window, from a thread and X connection of its own, whether it still
// answers: _NET_WM_PING as a window manager sends it, every few ms. The
// window's toolkit answers on its GUI thread, so the longest round trip is
// the longest time that thread was kept from its events.
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>

class XPinger : public QThread {
public:
    explicit XPinger(unsigned long window, int intervalMs = 20) : window(xcb_window_t(window)), interval(intervalMs) {}
    ~XPinger() override { finish(); }

    void finish()
    {
        stopping.store(true);
        wait();
    }
    // Longest round trip so far, in ms; an unanswered ping counts as the
    // time waited for it.
    int longestMs() const { return longest.load(); }
    int answered() const { return answers.load(); }
    void resetLongest() { longest.store(0); }

protected:
    void run() override
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Answers go to the root window, to those who select its structure
        // (toolkits differ in the mask they name).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = atom(c, "_NET_WM_PING");
        const int fd = xcb_get_file_descriptor(c);
        uint32_t serial = 1;
        while (!stopping.load()) {
            xcb_client_message_event_t e;
            std::memset(&e, 0, sizeof e);
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = window;
            e.type = protocols;
            e.data.data32[0] = ping;
            e.data.data32[1] = ++serial;
            e.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
            xcb_flush(c);
            QElapsedTimer clock;
            clock.start();
            bool got = false;
            while (!got && !stopping.load() && clock.elapsed() < 5000) {
                while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
                    if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                        auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
                        got = got || (m->data.data32[0] == ping && m->data.data32[1] == serial);
                    }
                    std::free(ev);
                }
                if (!got) {
                    pollfd p {fd, POLLIN, 0};
                    poll(&p, 1, 5);
                }
            }
            const int took = int(clock.elapsed());
            if (got)
                answers.fetch_add(1);
            if (took > longest.load())
                longest.store(took);
            QThread::msleep(quint32(interval));
        }
        xcb_disconnect(c);
    }

private:
    static xcb_atom_t atom(xcb_connection_t* c, const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    xcb_window_t window;
    int interval;
    std::atomic<bool> stopping{false};
    std::atomic<int> longest{0};
    std::atomic<int> answers{0};
};
