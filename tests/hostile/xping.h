#pragma once
// Asks a window, from a thread and X connection of its own, whether it still
// answers: _NET_WM_PING as a window manager sends it, every few ms. The
// window's toolkit answers on its GUI thread, so the longest round trip is
// the longest time that thread was kept from its events. On a machine busy
// with other work, part of that is waiting for a CPU: the CPU time the GUI
// thread itself spent while a ping waited tells our own work apart.
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <time.h>

class XPinger : public QThread {
public:
    // Made on the GUI thread, whose CPU time it watches.
    explicit XPinger(unsigned long window, int intervalMs = 20) : window(xcb_window_t(window)), interval(intervalMs)
    {
        if (pthread_getcpuclockid(pthread_self(), &guiClock) != 0)
            guiClock = -1;
    }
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
    // Most CPU time the GUI thread spent while one ping waited, in ms.
    int longestWorkMs() const { return longestWork.load(); }
    // Any wait this long fails, busy machine or not: a thread blocked in a
    // call uses no CPU.
    static constexpr int kWaitLimitMs = 500;
    // The window kept answering: its GUI thread never worked workLimitMs or
    // more while a ping waited, and no ping waited kWaitLimitMs.
    bool keptAnswering(int workLimitMs, QString* why) const
    {
        *why = QStringLiteral("longest ping %1 ms, of which the GUI thread worked %2 ms")
                   .arg(longestMs())
                   .arg(guiClock == clockid_t(-1) ? QStringLiteral("?") : QString::number(longestWorkMs()));
        if (guiClock == clockid_t(-1))
            return longestMs() < workLimitMs;
        return longestWorkMs() < workLimitMs && longestMs() < kWaitLimitMs;
    }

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
            const long long cpuBefore = guiCpuUs();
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
            const int worked = int((guiCpuUs() - cpuBefore) / 1000);
            if (got)
                answers.fetch_add(1);
            if (took > longest.load())
                longest.store(took);
            if (worked > longestWork.load())
                longestWork.store(worked);
            QThread::msleep(quint32(interval));
        }
        xcb_disconnect(c);
    }

private:
    long long guiCpuUs() const
    {
        timespec ts {};
        if (guiClock == clockid_t(-1) || clock_gettime(guiClock, &ts) != 0)
            return 0;
        return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }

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
    std::atomic<int> longestWork{0};
    clockid_t guiClock = clockid_t(-1);
    std::atomic<int> answers{0};
};
