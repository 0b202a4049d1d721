// video-link-shaper: the delay and loss of a Wi-Fi-like link for the
// benchmark, on kernels without netem. Packets that iptables hands to an
// NFQUEUE queue are held for a delay drawn evenly from delay +- jitter
// (never overtaking each other) and dropped with the given probability.
// The rate comes from a tbf qdisc beside it.
//
//   video-link-shaper QUEUE DELAY_MS JITTER_MS LOSS [SECONDS]
//
// Prints "ready" once bound; ends after SECONDS (default 600) or on SIGTERM,
// letting every packet it holds through first.
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>

// From linux/netfilter.h, which clashes with the C library's netinet/in.h.
#ifndef NF_DROP
#define NF_DROP 0
#define NF_ACCEPT 1
#endif

namespace {

struct Held {
    uint32_t id;
    int64_t releaseNs;
};

struct Shaper {
    nfq_q_handle* queue = nullptr;
    std::deque<Held> held;
    std::mt19937_64 random{20261218};
    double delayMs = 3, jitterMs = 1, loss = 0;
    int64_t lastRelease = 0;
    long passed = 0, dropped = 0;
};

std::atomic<bool> stopping{false};

int64_t nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int onPacket(nfq_q_handle* q, nfgenmsg*, nfq_data* data, void* context)
{
    auto* s = static_cast<Shaper*>(context);
    const nfqnl_msg_packet_hdr* h = nfq_get_msg_packet_hdr(data);
    if (!h)
        return 0;
    const uint32_t id = ntohl(h->packet_id);
    std::uniform_real_distribution<double> unit(0, 1);
    if (unit(s->random) < s->loss) {
        ++s->dropped;
        return nfq_set_verdict(q, id, NF_DROP, 0, nullptr);
    }
    const double ms = s->delayMs + (unit(s->random) * 2 - 1) * s->jitterMs;
    int64_t release = nowNs() + int64_t(ms * 1e6);
    if (release < s->lastRelease)
        release = s->lastRelease; // a link keeps the order
    s->lastRelease = release;
    s->held.push_back({id, release});
    return 0;
}

void releaseDue(Shaper* s, bool all)
{
    const int64_t now = nowNs();
    while (!s->held.empty() && (all || s->held.front().releaseNs <= now)) {
        nfq_set_verdict(s->queue, s->held.front().id, NF_ACCEPT, 0, nullptr);
        s->held.pop_front();
        ++s->passed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s QUEUE DELAY_MS JITTER_MS LOSS [SECONDS]\n", argv[0]);
        return 2;
    }
    Shaper s;
    const int queueNumber = atoi(argv[1]);
    s.delayMs = atof(argv[2]);
    s.jitterMs = atof(argv[3]);
    s.loss = atof(argv[4]);
    const int seconds = argc > 5 ? atoi(argv[5]) : 600;
    signal(SIGTERM, [](int) { stopping = true; });
    signal(SIGINT, [](int) { stopping = true; });

    nfq_handle* h = nfq_open();
    if (!h) {
        perror("video-link-shaper: nfq_open");
        return 1;
    }
    s.queue = nfq_create_queue(h, uint16_t(queueNumber), &onPacket, &s);
    if (!s.queue || nfq_set_mode(s.queue, NFQNL_COPY_META, 0) < 0) {
        perror("video-link-shaper: queue");
        nfq_close(h);
        return 1;
    }
    nfq_set_queue_maxlen(s.queue, 8192);
    nfnl_rcvbufsiz(nfq_nfnlh(h), 8 << 20);
    const int fd = nfq_fd(h);
    printf("ready\n");
    fflush(stdout);

    static char buffer[1 << 16];
    const int64_t end = nowNs() + int64_t(seconds) * 1000000000;
    while (!stopping && nowNs() < end) {
        int waitMs = 100;
        if (!s.held.empty()) {
            const int64_t left = s.held.front().releaseNs - nowNs();
            waitMs = left <= 0 ? 0 : int(left / 1000000);
        }
        // poll's millisecond steps are too coarse for a 2-4 ms delay: the
        // last part is slept precisely.
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                nfq_handle_packet(h, buffer, int(n));
            else if (n < 0 && errno == ENOBUFS)
                fprintf(stderr, "video-link-shaper: the kernel dropped queued packets\n");
        } else if (!s.held.empty()) {
            const int64_t left = s.held.front().releaseNs - nowNs();
            if (left > 0) {
                const timespec pause {0, long(left)};
                nanosleep(&pause, nullptr);
            }
        }
        releaseDue(&s, false);
    }
    releaseDue(&s, true);
    fprintf(stderr, "video-link-shaper: %ld passed, %ld dropped\n", s.passed, s.dropped);
    nfq_destroy_queue(s.queue);
    nfq_close(h);
    return 0;
}
