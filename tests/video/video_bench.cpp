// video-bench: what a user of a cast feels and what it costs, next to
// FFmpeg's own command line (x11grab + libx264, same encoder settings) on the
// same display, to the same receiver:
//   - screen change to the last byte of the changed frame at a receiver in
//     another network namespace: full-screen flips at known times (solid
//     colours and a detailed mosaic, at intervals that are no multiple of the
//     frame interval), found by the receiver in the decoded frames; both
//     sides read CLOCK_REALTIME, which network namespaces share; with the
//     PSNR of the first frame showing a flip and of the one 700 ms on, and
//     the bit rate; also beside a small spinner, and over a Wi-Fi-like link
//     (tbf and video-link-shaper), without and with loss;
//   - CPU per frame on moving content and on a still desktop, capture to the
//     last byte handed to the socket, heap allocations per frame on the
//     capture thread (malloc and friends are wrapped);
//   - first to last byte of a 220 KB frame on the link, as the socket was
//     set up before and as it is now.
// A benchmark: run it by hand for figures (see the README); the test suite
// only runs a short smoke pass (--quick) and asserts nothing about times.
//
//   tests/harness/with-netns.sh tests/harness/with-xvfb.sh build/tests/video-bench
//       [--seconds 10] [--flips 40] [--fps 20,30,60] [--threads 4] [--no-ffmpeg] [--quick]
//       [--series loss-mosaic20,spin60,...]
//
// Outside a namespace made by with-netns.sh the receiver listens on loopback.
// The moving content, the flips and the receiver run as child processes, so
// the CPU time measured here is the sender's alone.
#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_namager.h"
#include "capture/videoencoder.h"
#include "capture/videopacket.h"
#include "capture/videosend.h"
#include "fake_receiver/timed_receiver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <execinfo.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- counting allocator -------------------------------------------------
extern "C" {
// Measures a cast's delay, picture quality, bit rate, CPU time, heap allocations and socket
// timing, and prints them in one table against targets. The program plays several roles: main
// looks at the first argument, and startChild launches the same binary as animation, flipper,
// spinner or receiver. A child prints "ready" when it is set up. The flipper logs K lines with
// flip times, the receivers log F lines with arrivals, and runFlipSeries joins the two by colour
// and time. The allocation wrappers count for this whole process, and record marks the capture
// thread.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
// Both counters only grow, so measure reads them twice and uses the difference.
static std::atomic<long> allocations{0};
static std::atomic<long> workerAllocations{0};
// Set by record on the thread that calls the frame probe. It starts false, so what that thread
// allocates before its first probe call counts only in the total.
static thread_local bool onWorkerThread = false;

// With --trace-allocations, the call stacks of the capture thread's
// allocations during one second are kept and printed at the end.
static std::atomic<bool> tracing{false};
// backtrace may allocate, which comes back into counted on the same thread; this flag keeps that
// allocation from starting another trace.
static thread_local bool inTrace = false;
struct Trace {
    void* frames[8];
    int depth;
};
// Static storage, so keeping a trace needs no heap. traceCount can run past 4096, but only slots
// below that are written, and printTraces cuts the number to the same limit.
static Trace traces[4096];
static std::atomic<int> traceCount{0};

// Runs inside the allocation functions, so whatever is added here must not allocate without a
// guard such as inTrace. Relaxed order is enough, since no other data is published through the two
// counters.
static inline void counted()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (onWorkerThread) {
        workerAllocations.fetch_add(1, std::memory_order_relaxed);
        if (tracing.load(std::memory_order_relaxed) && !inTrace) {
            // fetch_add hands out each slot once, so two threads cannot write the same trace.
            const int i = traceCount.fetch_add(1);
            if (i < 4096) {
                inTrace = true;
                traces[i].depth = backtrace(traces[i].frames, 8);
                inTrace = false;
            }
        }
    }
}

static void printTraces()
{
    const int n = std::min(traceCount.load(), 4096);
    fprintf(stderr, "%d allocations on the capture thread while tracing\n", n);
    // At most 200 stacks are printed, although up to 4096 are kept.
    for (int i = 0; i < n && i < 200; ++i) {
        fprintf(stderr, "--- %d\n", i);
        // This call writes straight to descriptor 2 and, unlike backtrace_symbols, does not build
        // its result on the heap.
        backtrace_symbols_fd(traces[i].frames + 2, traces[i].depth - 2, 2);
    }
}

extern "C" {
// A definition in the program takes the place of the C library's for the whole process, so calls
// from Qt and other shared libraries are counted as well. The __libc_ functions do the real work
// and do not come back through these wrappers.
void* malloc(size_t n)
{
    counted();
    return __libc_malloc(n);
}
// Not counted, since the figures are about allocations. It belongs to the same set, so that blocks
// taken through __libc_malloc go back to the same allocator.
void free(void* p)
{
    __libc_free(p);
}
void* calloc(size_t a, size_t b)
{
    counted();
    return __libc_calloc(a, b);
}
// Counts as one allocation even when the block can grow in place.
void* realloc(void* p, size_t n)
{
    counted();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n)
{
    counted();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    counted();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n)
{
    counted();
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    // Failure is told by the return value and not by errno, and *out is left as it was in that
    // case.
    return 0;
}
}

// ---- child roles --------------------------------------------------------

// Full-screen content that moves everywhere, like scrolling a page.
class Animation : public QWidget {
public:
    explicit Animation(int periodMs) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        // paintEvent covers the whole window, so Qt need not clear the background before each
        // frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, 1920, 1080);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++tick;
            update();
        });
        timer->start(periodMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // shift runs from 0 to 239 and the first band starts at -240, so the top stays covered: at
        // 239 that band spans -1 to 39. The last band starts at 1040 + shift, so the bottom is
        // covered too.
        const int shift = (tick * 7) % 240;
        for (int y = -240; y < 1080; y += 40) {
            // For the first band y / 40 * 23 is -138; the added 360 keeps the hue from going
            // negative, which fromHsv does not accept.
            const QColor c = QColor::fromHsv((y / 40 * 23 + tick + 360) % 360, 120, 230);
            p.fillRect(0, y + shift, 1920, 40, c);
        }
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int y = -240; y < 1080; y += 24)
            p.drawText(20 + (tick % 50), y + shift,
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 0123456789 %2")
                           .arg((y + 240) / 24)
                           .arg(tick));
        // x stays below 1700 and y below 900, so the 200x150 block ends at 1899 and 1049 at the
        // furthest and is not cut by the screen's edge.
        p.fillRect(QRect((tick * 13) % 1700, 300 + (tick * 5) % 600, 200, 150), QColor::fromHsv(tick % 360, 255, 255));
    }

private:
    int tick = 0;
};

static int runAnimation(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The period is 33 ms when none is given. A zero, or text that is not a number, becomes 1 ms,
    // because a timer of 0 would fire without pause.
    Animation a(argc > 2 ? std::max(1, atoi(argv[2])) : 33);
    a.show();
    // The timer can fire only once exec runs, so the window has half a second to appear before the
    // parent goes on.
    QTimer::singleShot(500, [] {
        printf("ready\n");
        fflush(stdout);
    });
    QTimer::singleShot(15 * 60 * 1000, &app, &QApplication::quit); // never outlive a forgotten run
    return app.exec();
}

static QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Fields 0 to 2 are the three load averages; the rest of the line is dropped.
    return QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

// ---- flips --------------------------------------------------------------

static int64_t realtimeNs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    // The seconds are widened to 64 bits before the multiplication, which would overflow a 32-bit
    // type.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The mosaic: small tiles of random colours with thin lines across, a
// picture as busy as a page of photographs, different for every flip; the
// marker square carries the flip's colour.
static QImage mosaic(int index)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    // The seed depends on index alone, so the flipper and the receiver, two processes, draw the
    // same picture, which the PSNR relies on. The factor is odd and index + 1 is not zero, so the
    // seed is not zero either; from zero the shifts below would give nothing but zeros.
    uint32_t seed = 0x9e3779b9u * uint32_t(index + 1);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    QPainter p(&image);
    const int tile = 24;
    // 1920 / 24 = 80 and 1080 / 24 = 45, so whole tiles fill the picture with no cut ones at the
    // edges.
    for (int y = 0; y < 1080; y += tile)
        for (int x = 0; x < 1920; x += tile)
            p.fillRect(x, y, tile, tile, QColor::fromRgb(next() & 0xffffff));
    for (int i = 0; i < 150; ++i) {
        p.setPen(QColor::fromRgb(next() & 0xffffff));
        // C++ does not fix the order in which these four next() calls run. Both users of the
        // picture are this same binary, so their lines still agree.
        p.drawLine(int(next() % 1920), int(next() % 1080), int(next() % 1920), int(next() % 1080));
    }
    // Drawn last, so that neither tiles nor lines cover the marker's colour.
    p.fillRect(kMarkerLeft, kMarkerTop, kMarkerSize, kMarkerSize, QColor::fromRgb(kFlipPalette[index % kFlipColours]));
    return image;
}

// A child's own window, mapped above the others and placed by the child
// itself (override-redirect: no window manager moves it), with a graphics
// context to draw in it.
struct ChildWindow {
    // The window and the graphics context belong to this connection: the server releases them when
    // it closes, so the children only disconnect.
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t w = 0;
    xcb_gcontext_t gc = 0;
};

// False when there is no X connection.
static bool openChildWindow(ChildWindow& win, int x, int y, int width, int height)
{
    // xcb_connect returns an object even when it fails, so the error has to be asked for; a null
    // test would not find it.
    win.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(win.c))
        return false;
    win.screen = xcb_setup_roots_iterator(xcb_get_setup(win.c)).data;
    win.w = xcb_generate_id(win.c);
    const uint32_t values[] = {1};
    xcb_create_window(win.c, XCB_COPY_FROM_PARENT, win.w, win.screen->root, int16_t(x), int16_t(y), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, win.screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    // Requests wait in a buffer until a flush or a call that needs a reply. The callers make such
    // a round trip before they print "ready", so the window is mapped by then.
    xcb_map_window(win.c, win.w);
    win.gc = xcb_generate_id(win.c);
    xcb_create_gc(win.c, win.gc, win.w, 0, nullptr);
    return true;
}

// Flip child: a full-screen window of its own that changes all at once at
// known times. Prints "ready" once set up, waits for a line on its input,
// then flips count times and writes "K index colour ns" per flip to file;
// ns is when the server had finished the change.
static int runFlips(bool solid, int count, const char* file)
{
    ChildWindow win;
    if (!openChildWindow(win, 0, 0, 1920, 1080))
        return 1;
    xcb_connection_t* c = win.c;
    xcb_screen_t* screen = win.screen;
    const xcb_window_t w = win.w;
    const xcb_gcontext_t gc = win.gc;
    xcb_pixmap_t pixmaps[kFlipColours] = {};
    // The pictures are uploaded before "ready", so a mosaic flip is a single copy inside the
    // server and its time holds no transfer.
    if (!solid) {
        for (int i = 0; i < kFlipColours; ++i) {
            pixmaps[i] = xcb_generate_id(c);
            xcb_create_pixmap(c, screen->root_depth, pixmaps[i], w, 1920, 1080);
            const QImage image = mosaic(i);
            // Strips of 8 rows are 1920 * 8 * 4 = 61440 bytes, well below the 262140 bytes that a
            // core X request may have. 1080 / 8 = 135, so the last strip is a full one.
            for (int y = 0; y < 1080; y += 8) {
                // The checked call waits for the server's answer strip by strip, so a refused
                // picture ends the child before it says "ready".
                xcb_generic_error_t* e = xcb_request_check(
                    c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmaps[i], gc, 1920, 8, 0, int16_t(y), 0,
                                             screen->root_depth, 1920 * 8 * 4, image.constScanLine(y)));
                if (e) {
                    fprintf(stderr, "video-bench: the mosaic was refused (X error %d)\n", e->error_code);
                    free(e);
                    return 1;
                }
            }
        }
    }
    // The colour number is used as the pixel value itself, which fits a TrueColor screen with red
    // in the high byte.
    auto fill = [&](uint32_t rgb) {
        const uint32_t v[] = {rgb};
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, v);
        const xcb_rectangle_t r {0, 0, 1920, 1080};
        xcb_poly_fill_rectangle(c, w, gc, 1, &r);
    };
    // A round trip: the server handles a connection's requests in order, so once this reply is
    // here the drawing sent before it has been carried out. The reply is ours to free, and free
    // takes a null one.
    auto sync = [&] { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    fill(0x808080);
    sync();
    printf("ready\n");
    fflush(stdout);
    char line[16];
    // Blocks until the parent writes its line, by which time the cast is running. If the input
    // closes without one, the child ends.
    if (!fgets(line, sizeof line, stdin))
        return 1;
    FILE* out = fopen(file, "w");
    if (!out)
        return 1;
    timespec next;
    // Deadlines are absolute times on the monotonic clock, so the time spent on drawing and
    // logging does not add up from flip to flip.
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 0; k < count; ++k) {
        // 711 to 793 ms apart: never in step with a frame interval, and long
        // enough to see the picture 700 ms after a flip.
        const int gapMs = 711 + (k * 37) % 83;
        // The gaps vary from flip to flip: k = 0 gives 711 ms, 1 gives 748, 2 gives 785 and 3
        // gives 739, since 111 % 83 is 28.
        next.tv_nsec += long(gapMs) * 1000000;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const int colour = k % kFlipColours;
        if (solid)
            fill(kFlipPalette[colour]);
        else
            xcb_copy_area(c, pixmaps[colour], w, gc, 0, 0, 0, 0, 1920, 1080);
        sync();
        fprintf(out, "K %d %d %lld\n", k, colour, static_cast<long long>(realtimeNs()));
    }
    fclose(out);
    usleep(900000); // the last flip stays on screen long enough to be sent
    xcb_disconnect(c);
    return 0;
}

// Spinner child: a small square at the bottom right that changes colour
// every 16 ms, above every window mapped before it (a spinner, a playing
// video), for `seconds`.
static int runSpinner(int seconds)
{
    ChildWindow win;
    if (!openChildWindow(win, kSpinnerLeft, kSpinnerTop, kSpinnerSize, kSpinnerSize))
        return 1;
    xcb_connection_t* c = win.c;
    const xcb_window_t w = win.w;
    const xcb_gcontext_t gc = win.gc;
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    printf("ready\n");
    fflush(stdout);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    // One change every 16 ms: 10 seconds make 625 rounds.
    for (int k = 0; k < seconds * 1000 / 16; ++k) {
        next.tv_nsec += 16000000;
        // A step of 16 ms can pass at most one full second, so a single correction is enough.
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        // The hue moves 15 degrees a round and comes back after 24 rounds, or 384 ms, so
        // neighbouring rounds differ in colour.
        const uint32_t v[] = {uint32_t(QColor::fromHsv(k * 15 % 360, 200, 220).rgb() & 0xffffff)};
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, v);
        // A quarter turns each time, as a spinner's arm would.
        const xcb_rectangle_t r {int16_t((k % 2) * kSpinnerSize / 2), int16_t((k / 2 % 2) * kSpinnerSize / 2),
                                 kSpinnerSize / 2, kSpinnerSize / 2};
        // k = 0, 1, 2, 3 fill the top left, top right, bottom left and bottom right quarter in
        // turn.
        xcb_poly_fill_rectangle(c, w, gc, 1, &r);
        // Nothing in this loop waits for a reply, so without the flush the drawing would stay in
        // the client's buffer.
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}

// Receiver child: see TimedVideoReceiver.
static int runReceiver(const char* ip, int port, bool annexB, bool decode, const char* file, int seconds)
{
    // The sender under test writes packets with a header, FFmpeg a bare H.264 byte stream, so the
    // receiver has to be told which of the two to read.
    TimedVideoReceiver r(annexB ? TimedVideoReceiver::AnnexB : TimedVideoReceiver::Framed, decode);
    if (decode) {
        // The pictures the flips show, for the PSNR of what arrives.
        for (int i = 0; i < kFlipColours; ++i) {
            QImage solid(1920, 1080, QImage::Format_RGB32);
            solid.fill(QColor::fromRgb(kFlipPalette[i]));
            // Set 0 holds the solid pictures and set 1 the mosaics. Arrival::psnr and kind in
            // runFlipSeries use the same order, so the three must change together.
            r.setReference(0, i, solid.constBits(), 1920, 1080);
            const QImage detailed = mosaic(i);
            r.setReference(1, i, detailed.constBits(), 1920, 1080);
        }
    }
    // Listening comes before "ready", so the parent can connect as soon as startChild returns.
    if (!r.listen(ip, port)) {
        perror("video-bench receiver");
        return 1;
    }
    // Opened for appending. One log serves many measurements of a run, and readArrivals picks out
    // the part it needs by time.
    FILE* out = fopen(file, "a");
    if (!out)
        return 1;
    printf("ready\n");
    fflush(stdout);
    r.serve(seconds, out);
    fclose(out);
    return 0;
}

// ---- measurement --------------------------------------------------------

struct Recorder {
    // Allocated in full at the start, because record runs on the thread whose allocations are
    // being counted. 100000 frames last over 27 minutes at 60 fps.
    std::vector<FrameTimings> frames = std::vector<FrameTimings>(100000);
    std::atomic<int> count{0};
    std::atomic<bool> recording{false};
};

static void record(void* context, const FrameTimings& t)
{
    // Set before the test for recording, so the thread is already marked during the warm-up, ahead
    // of the first reading of the counters.
    onWorkerThread = true;
    auto* r = static_cast<Recorder*>(context);
    if (!r->recording.load())
        return;
    const int i = r->count.load();
    if (i < static_cast<int>(r->frames.size())) {
        // The slot is filled before count goes up, so a reader of count finds complete frames
        // below it. Frames beyond the last slot are dropped and do not overwrite older ones.
        r->frames[i] = t;
        r->count.store(i + 1);
    }
}

// v is a copy, so the caller's order is kept. Of 40 values, 0.5 picks index 20 and 0.95 index 38
// after sorting, and the index is held at the last value. An empty list gives NAN, which num
// prints as "-".
static double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

static double median(const std::vector<int>& us)
{
    std::vector<double> ms;
    for (int u : us)
        ms.push_back(u / 1000.0);
    return percentile(ms, 0.5);
}

// User and system time together. For RUSAGE_CHILDREN the kernel counts only children that have
// ended and been waited for, so FFmpeg must be finished before the second reading.
static double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Env {
    QString peerIp = QStringLiteral("127.0.4.99");
    QString peerNamespace;   // empty: the receiver runs here
    QString program;
    QString dir;             // working directory: the settings file and the logs
    int fps = 20;
};
// main fills this before the first child starts. fps is raised to 60 for one measurement and then
// put back.
static Env env;

static void writeFps(int fps)
{
    QFile ini(env.dir + QStringLiteral("/Trelvo.ini"));
    // The file is written whole each time and closed on return, so the rate is on disk before the
    // caller makes its sender. The sender looks for it in the current directory, which main has
    // set to env.dir.
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write(QStringLiteral("[Video]\nfps=%1\n").arg(fps).toUtf8());
}

// Runs this program in a child role and returns once the child has printed something, so the
// caller may count on it being set up. If nothing comes within 20 seconds the whole benchmark
// ends. The caller owns the process and hands it to endChild.
static QProcess* startChild(const QStringList& args, bool inPeer = false)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only the receivers are started with inPeer; the children that draw stay beside the display.
    // Without a peer namespace the receivers run here too.
    if (inPeer && !env.peerNamespace.isEmpty())
        p->start(QStringLiteral("ip"), QStringList{"netns", "exec", env.peerNamespace, env.program} + args);
    else
        p->start(env.program, args);
    if (!p->waitForReadyRead(20000))
        qFatal("video-bench: child %s did not start", qPrintable(args.join(' ')));
    p->readAll();
    return p;
}

// Accepts null, which a flip series without a spinner passes. A child that ignores the polite
// request for 2 seconds is killed, and the object is deleted either way.
static void endChild(QProcess* p)
{
    if (!p)
        return;
    p->terminate();
    if (!p->waitForFinished(2000)) {
        p->kill();
        p->waitForFinished(2000);
    }
    delete p;
}

struct Arrival {
    int connection;
    // When the first and the last byte came in, in nanoseconds on the same clock as the flip log.
    int64_t first, last;
    // colour is compared with the index in the flip log; -2 is counted as a frame that was not
    // decoded.
    int bytes, colour;
    double psnr[2]; // against the solid and the mosaic picture of its colour
};

// Reads lines of the form "F connection first last bytes colour", with two PSNR values after them
// when there are any, else -1 for both. Shorter lines, such as the empty piece after the last
// newline, are passed over.
static std::vector<Arrival> readArrivals(const QString& file, int64_t from, int64_t to)
{
    std::vector<Arrival> a;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return a;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() >= 6 && w[0] == "F") {
            Arrival x {w[1].toInt(), w[2].toLongLong(), w[3].toLongLong(), w[4].toInt(), w[5].toInt(),
                       {w.size() > 7 ? w[6].toDouble() : -1, w.size() > 7 ? w[7].toDouble() : -1}};
            // The time of the last byte decides, ends included. This is what keeps measurements
            // that share a log apart.
            if (x.last >= from && x.last <= to)
                a.push_back(x);
        }
    }
    return a;
}

struct Result {
    int threads = 0;
    // grab to inHand are medians in milliseconds over the recorded frames. cpuPerFrame is a mean,
    // in milliseconds, taken from the CPU time of the whole process.
    double fps = 0, grab = 0, convert = 0, encode = 0, send = 0, total = 0, inHand = 0, cpuPerFrame = 0;
    double allocsPerFrame = 0, workerAllocsPerFrame = 0;
    int frames = 0;
};

static bool traceAllocations = false;

// The capture worker casting for `seconds` after `warmup` seconds.
static Result measure(int threads, int warmup, int seconds)
{
    // Threads and frame rate are set before the sender is made, so that it starts with them.
    setVideoEncoderThreads(threads);
    writeFps(env.fps);
    Recorder rec;
    Result r;
    r.threads = threads;
    auto* sender = new desktop_namager(env.peerIp, false, 0);
    sender->setDrawCursor(true);
    // The probe writes into rec, which lives on this stack, so the sender has to be stopped and
    // deleted before this function returns.
    sender->setFrameProbe(record, &rec);
    sender->startMirror();
    QThread::sleep(warmup);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const long a0 = allocations.load(), w0 = workerAllocations.load();
    QElapsedTimer clock;
    clock.start();
    // Recording goes on after the first reading of CPU time and counters and off before the
    // second, so the recorded frames lie within the measured time.
    rec.recording.store(true);
    if (traceAllocations) {
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder before tracing starts
        tracing.store(true);
        // The traced second is part of the measured time and not added to it: with 10 seconds the
        // sleeps are 1 and 9.
        QThread::sleep(1);
        tracing.store(false);
        QThread::msleep(seconds > 1 ? (seconds - 1) * 1000 : 0);
    } else {
        QThread::msleep(seconds * 1000);
    }
    rec.recording.store(false);
    const int n = rec.count.load();
    const double elapsed = clock.elapsed() / 1000.0;
    // Later divided by the frames asked for, elapsed * fps, and not by n. For example, 2 s of CPU
    // time in 10 s at 20 fps are 2000 / 200 = 10 ms a frame.
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    const long allocs = allocations.load() - a0, workerAllocs = workerAllocations.load() - w0;
    // A failed cast is reported on stderr only; the run goes on, and its figures still reach the
    // table.
    if (sender->status.load() != 0)
        fprintf(stderr, "video-bench: the cast failed with status %d\n", sender->status.load());
    sender->stopMirror();
    delete sender->fpsText;
    delete sender;

    std::vector<int> grab, convert, encode, send, total, inHand;
    for (int i = 0; i < n; ++i) {
        inHand.push_back(rec.frames[i].inHandUs);
        grab.push_back(rec.frames[i].grabUs);
        convert.push_back(rec.frames[i].convertUs);
        encode.push_back(rec.frames[i].encodeUs);
        send.push_back(rec.frames[i].sendUs);
        total.push_back(rec.frames[i].totalUs);
    }
    r.frames = n;
    r.fps = n / elapsed;
    r.grab = median(grab);
    r.convert = median(convert);
    r.encode = median(encode);
    r.send = median(send);
    r.total = median(total);
    r.inHand = median(inHand);
    // Frames the encoder skipped still cost their grab and conversion.
    r.cpuPerFrame = n ? cpu * 1000 / (elapsed * env.fps) : 0;
    // Here the divisor is n, the frames recorded; with none the result is 0 and not a division by
    // zero.
    r.allocsPerFrame = n ? double(allocs) / n : 0;
    r.workerAllocsPerFrame = n ? double(workerAllocs) / n : 0;
    return r;
}

// FFmpeg applies options to the next input or output named, so this list must stand before the
// encoder's options. -nostdin keeps it from reading this program's input.
static QStringList ffmpegInput(int fps)
{
    // The pointer drawn, as the sender draws it.
    return {"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "1", "-framerate",
            QString::number(fps), "-video_size", "1920x1080", "-i", qEnvironmentVariable("DISPLAY")};
}

// FFmpeg's slice threads. main takes the first number of --threads, the same one that
// results.front() is measured with, so the two sides compared use equal counts.
static int benchThreads = 4;

// The sender's encoder settings: 4:2:0, the same preset, tune, slice
// threads, rates, quantiser blending, references and key-frame interval.
static QStringList ffmpegEncoder(int fps)
{
    // The rate comes from the sender's own function, so a change there reaches FFmpeg as well. A
    // buffer of twice the rate holds two seconds of video. The key-frame interval is 12 hours of
    // frames, 864000 at 20 fps, so no periodic key frame falls into a series.
    const int rate = int(videoBitrate(1920, 1080, 0));
    return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "superfast", "-tune", "zerolatency",
            "-threads", QString::number(benchThreads), "-b:v", QString::number(rate), "-maxrate",
            QString::number(rate), "-bufsize", QString::number(rate * 2), "-qcomp", "0.5", "-qblur", "0.5",
            "-refs", "1", "-bf", "0", "-g", QString::number(fps * 43200), "-keyint_min", QString::number(fps)};
}

// FFmpeg's CPU time per frame over the same content.
static double measureFfmpegCpu(int warmup, int seconds)
{
    // FFmpeg's time is known only once it has ended, so the warm-up is part of it and of the
    // divisor: 3 + 10 seconds at 20 fps are 260 frames. No other child may be reaped between the
    // two readings, as its time would be added.
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // The null output drops the encoded stream, so FFmpeg's figure holds grabbing, converting and
    // encoding but no sending.
    p.start(QStringLiteral("ffmpeg"), ffmpegInput(env.fps) + QStringList{"-t", QString::number(warmup + seconds)}
                                          + ffmpegEncoder(env.fps) + QStringList{"-f", "null", "-"});
    // Half a minute beyond the planned length; after that FFmpeg is killed and NAN makes the row
    // read "not compared".
    if (!p.waitForFinished((warmup + seconds + 30) * 1000)) {
        p.kill();
        p.waitForFinished(2000);
        return NAN;
    }
    const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return cpu * 1000 / ((warmup + seconds) * env.fps);
}

struct FlipResult {
    // flips is the number made, found the number matched with an arriving frame, and undecoded the
    // arrivals that gave no picture.
    int flips = 0, found = 0, undecoded = 0;
    double median = NAN, p95 = NAN, fps = NAN, bytes = NAN;
    double psnrFirst = NAN, psnrLater = NAN; // medians: the first frame showing a flip, and the one 700 ms on
    double mbps = NAN;                       // bit rate at the receiver over the series
    double packetsPerFlip = NAN;             // sent on the link over the series, per flip
};

// TCP segments this namespace has sent so far (each segment of a large
// write counted, retransmissions too); -1 unknown.
static long long linkPacketsSent()
{
    QFile f(QStringLiteral("/proc/net/snmp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The file has two lines starting with "Tcp: ", first the column names and then the values.
    // The first is kept, and the second is read at the position where OutSegs was found, so the
    // order of the columns does not matter.
    QList<QByteArray> names;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Tcp: "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int i = names.indexOf("OutSegs");
        return i > 0 && i < fields.size() ? fields[i].toLongLong() : -1;
    }
    return -1;
}

// Flips the screen `count` times while a sender casts at fps to the
// receiver, and matches each flip with the first frame that shows it.
static FlipResult runFlipSeries(bool ffmpeg, bool solid, int fps, int count, const QString& receiverLog,
                                bool spinner = false)
{
    // The flipper is set up first and waits, then the spinner and the sender start, and only when
    // the cast has settled does "go" begin the flips. Setup and connecting are therefore outside
    // the measured delays.
    FlipResult r;
    const QString flipLog = env.dir + QStringLiteral("/flips-%1-%2-%3%4.txt")
                                          .arg(ffmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("lumivex"))
                                          .arg(fps)
                                          .arg(solid ? QStringLiteral("solid") : QStringLiteral("mosaic"))
                                          .arg(spinner ? QStringLiteral("-spinner") : QString());
    // The name does not say which link is in use, so a series over the shaped link comes to the
    // same file; the old one is removed first.
    QFile::remove(flipLog);
    QProcess* flipper = startChild({"--flip", solid ? "solid" : "mosaic", QString::number(count), flipLog});
    // Flips are at most 793 ms apart, so 800 ms each and 3 seconds to spare cover the series: 40
    // flips give 35 seconds.
    const int seconds = count * 800 / 1000 + 3;
    // Started after the flipper reported "ready", because the window mapped later lies on top; the
    // other way round the flips would hide the spinner.
    QProcess* spin = spinner ? startChild({"--spin", QString::number(seconds + 10)}) : nullptr;
    desktop_namager* sender = nullptr;
    QProcess* encoder = nullptr;
    if (ffmpeg) {
        encoder = new QProcess;
        encoder->setProcessChannelMode(QProcess::ForwardedChannels);
        // Goes to the port after PORT_VIDEO, where the receiver for bare H.264 listens. -t ends
        // the run by itself: with 40 flips after 38 seconds, of which 2 go to settling and at most
        // 32 to the flips.
        encoder->start(QStringLiteral("ffmpeg"),
                       ffmpegInput(fps) + QStringList{"-t", QString::number(seconds + 3)} + ffmpegEncoder(fps)
                           + QStringList{"-f", "h264", QStringLiteral("tcp://%1:%2").arg(env.peerIp).arg(PORT_VIDEO + 1)});
        QThread::msleep(2000);
    } else {
        writeFps(fps);
        sender = new desktop_namager(env.peerIp, false, 0);
        sender->setDrawCursor(true);
        sender->startMirror();
        QThread::msleep(1500);
    }
    // Arrivals before this moment belong to the settling time and are left out by readArrivals.
    const int64_t from = realtimeNs();
    const long long packetsBefore = linkPacketsSent();
    flipper->write("go\n");
    flipper->waitForBytesWritten(1000);
    flipper->waitForFinished(seconds * 1000 + 5000);
    // The last frames get 400 ms to arrive and be logged before the window closes.
    QThread::msleep(400);
    const int64_t to = realtimeNs();
    if (sender) {
        sender->stopMirror();
        delete sender->fpsText;
        delete sender;
    }
    if (encoder) {
        encoder->terminate();
        if (!encoder->waitForFinished(5000))
            encoder->kill();
        encoder->waitForFinished(2000);
        delete encoder;
    }
    endChild(flipper);
    endChild(spin);
    const long long packetsAfter = linkPacketsSent();

    struct Flip {
        int colour;
        int64_t ns;
    };
    std::vector<Flip> flips;
    QFile f(flipLog);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            // A flip line reads "K index colour ns", so the colour is the third field and the time
            // the fourth.
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 4 && w[0] == "K")
                flips.push_back({w[2].toInt(), w[3].toLongLong()});
        }
    const std::vector<Arrival> arrivals = readArrivals(receiverLog, from, to);
    std::vector<double> lag, bytes, psnrFirst, psnrLater;
    const int kind = solid ? 0 : 1;
    for (size_t i = 0; i < flips.size(); ++i) {
        // A flip may still be matched up to one second after the next one, so a sender that lags
        // shows a long delay and not a missing flip. The last flip has until the end of the
        // series.
        const int64_t until = i + 1 < flips.size() ? flips[i + 1].ns + 1000000000LL : to;
        const Arrival* first = nullptr;
        const Arrival* later = nullptr;
        for (const Arrival& a : arrivals) {
            // Frames from before the flip, or still with another colour, are passed over. The
            // first that is left in the log is the one that shows the change.
            if (a.last < flips[i].ns || a.last > until || a.colour != flips[i].colour)
                continue;
            if (!first) {
                first = &a;
                lag.push_back((a.last - flips[i].ns) / 1e6);
                bytes.push_back(a.bytes);
                // -1 means that there was no PSNR, and must not pull the median down.
                if (a.psnr[kind] >= 0)
                    psnrFirst.push_back(a.psnr[kind]);
            }
            // Overwritten by each match, so it ends as the newest frame within 700 ms of the flip.
            if (a.last <= flips[i].ns + 700000000LL)
                later = &a;
        }
        // If the first frame is also the newest one in those 700 ms, there is no later picture to
        // judge and the flip adds no second value.
        if (later && later != first && later->psnr[kind] >= 0)
            psnrLater.push_back(later->psnr[kind]);
    }
    r.psnrFirst = percentile(psnrFirst, 0.5);
    r.psnrLater = percentile(psnrLater, 0.5);
    int inWindow = 0;
    double windowBytes = 0;
    for (const Arrival& a : arrivals) {
        r.undecoded += a.colour == -2;
        // Bit rate and frame rate are taken between the first and the last flip, so the quiet time
        // around the series does not dilute them.
        const bool inside = !flips.empty() && a.last >= flips.front().ns && a.last <= flips.back().ns;
        inWindow += inside;
        windowBytes += inside ? a.bytes : 0;
    }
    if (flips.size() > 1)
        r.mbps = windowBytes * 8 / 1e6 / ((flips.back().ns - flips.front().ns) / 1e9);
    // Per flip, not per frame: a sender that repeats a still picture less
    // often sends fewer frames for the same changes.
    if (packetsBefore >= 0 && packetsAfter >= 0 && !flips.empty())
        r.packetsPerFlip = double(packetsAfter - packetsBefore) / double(flips.size());
    r.flips = int(flips.size());
    r.found = int(lag.size());
    r.median = percentile(lag, 0.5);
    r.p95 = percentile(lag, 0.95);
    r.bytes = percentile(bytes, 0.5);
    // Frames are counted as intervals: 601 frames over 30 seconds are 600 / 30 = 20 fps. One flip
    // alone spans no time, so the rate then stays NAN.
    if (flips.size() > 1)
        r.fps = (inWindow - 1) / ((flips.back().ns - flips.front().ns) / 1e9);
    return r;
}

struct SendResult {
    double median = NAN, p95 = NAN, mbPerSecond = NAN;
    int maxUnsent = 0, syscallsPerFrame = 0;
};

// First to last byte of 220 KB frames at the receiver, one every 50 ms.
static SendResult measureSend(const VideoSocketOptions& options, int pieceBytes, int frames, const QString& log,
                              bool waitForUnsent = true)
{
    SendResult r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(PORT_VIDEO + 2);
    inet_pton(AF_INET, env.peerIp.toLatin1().constData(), &a.sin_addr);
    configureVideoSocket(fd, options);
    // On failure the result keeps its NAN values, which the table prints as "-".
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        perror("video-bench send test");
        ::close(fd);
        return r;
    }
    std::vector<char> payload(220 * 1024);
    uint32_t seed = 12345;
    // Pseudo-random bytes from a fixed seed, so each run sends the same data.
    for (char& c : payload) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    const int64_t from = realtimeNs();
    // The send function takes a stop flag; nothing sets it here, so no frame is broken off by it.
    std::atomic<int> stop{0};
    VideoSendStats stats;
    for (int i = 0; i < frames; ++i) {
        unsigned char header[kVideoPacketHeaderSize];
        writeVideoPacketHeader(header, uint32_t(payload.size()), VIDEO_PACKET_FRAME, 0);
        sendVideoPacketTo(fd, header, kVideoPacketHeaderSize, payload.data(), int(payload.size()), pieceBytes,
                          waitForUnsent, stop, &stats);
        // 225280 bytes every 50 ms would be 36 Mbit/s. That is more than the link shaped to 20
        // Mbit/s carries, so frames back up there.
        QThread::msleep(50);
    }
    ::close(fd);
    // Gives the receiver time to log the last frame before the file is read.
    QThread::msleep(200);
    std::vector<double> spans;
    for (const Arrival& x : readArrivals(log, from, realtimeNs()))
        spans.push_back((x.last - x.first) / 1e6);
    r.median = percentile(spans, 0.5);
    r.p95 = percentile(spans, 0.95);
    // Megabytes of one frame over the median time in seconds: 0.225 MB in 2 ms are about 113 MB/s.
    r.mbPerSecond = (payload.size() + kVideoPacketHeaderSize) / 1e6 / (r.median / 1000);
    r.maxUnsent = stats.maxUnsent;
    // A whole number, rounded down.
    r.syscallsPerFrame = stats.syscalls / frames;
    return r;
}

// NAN stands for "not measured" throughout and becomes "-" here, so such values need no special
// case in the table.
static QString num(double v, int decimals = 1)
{
    return std::isnan(v) ? QStringLiteral("-") : QString::number(v, 'f', decimals);
}

struct Row {
    QString name, ours, ffmpeg, target, verdict;
};

static QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

int main(int argc, char** argv)
{
    // The roles are sorted out before the option parser, which would end the program at an option
    // it does not know, such as --animate.
    if (argc > 1 && !strcmp(argv[1], "--animate"))
        return runAnimation(argc, argv);
    if (argc > 4 && !strcmp(argv[1], "--flip")) {
        QGuiApplication app(argc, argv); // fonts and painting for the mosaic
        return runFlips(!strcmp(argv[2], "solid"), atoi(argv[3]), argv[4]);
    }
    if (argc > 2 && !strcmp(argv[1], "--spin"))
        return runSpinner(atoi(argv[2]));
    if (argc > 7 && !strcmp(argv[1], "--receive")) {
        // Must be set before the application object, which picks its platform when it is
        // constructed. With the offscreen platform the receiver needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen"); // painting the mosaics to compare with
        QGuiApplication app(argc, argv);
        return runReceiver(argv[2], atoi(argv[3]), !strcmp(argv[4], "annexb"), !strcmp(argv[5], "decode"), argv[6],
                           atoi(argv[7]));
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"seconds", "measured seconds of moving and of still content", "N", "10"});
    cli.addOption({"warmup", "seconds before measuring", "N", "3"});
    cli.addOption({"flips", "screen flips per series", "N", "40"});
    cli.addOption({"fps", "frame rates of the flip series", "LIST", "20,30,60"});
    cli.addOption({"threads", "x264 slice-thread counts to compare", "LIST", "4"});
    cli.addOption({"no-ffmpeg", "skip the FFmpeg comparison"});
    cli.addOption({"quick", "a smoke run of a few seconds: every measure once, briefly, without FFmpeg"});
    cli.addOption({"keep", "keep the logs of the receiver and the flips"});
    cli.addOption({"series", "only these flip series: solidN, mosaicN (N fps), spinN (mosaic flips beside a spinner)",
                   "LIST"});
    cli.addOption({"moving-only", "measure moving content only (to compare thread counts)"});
    cli.addOption({"trace-allocations", "print the call stacks of the capture thread's allocations"});
    cli.addOption({"plain-grabber", "capture with the plain screen grabber, not the damage-driven one"});
    cli.process(app);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "video-bench: needs an X display of 1920x1080 (see tests/harness/with-xvfb.sh)\n");
        return 2;
    }
    const bool quick = cli.isSet("quick");
    const int seconds = quick ? 1 : cli.value("seconds").toInt();
    const int warmup = quick ? 1 : cli.value("warmup").toInt();
    const int flipCount = quick ? 4 : cli.value("flips").toInt();
    const bool withFfmpeg = !quick && !cli.isSet("no-ffmpeg");
    QList<int> fpsList;
    for (const QString& f : (quick ? QStringLiteral("20") : cli.value("fps")).split(','))
        fpsList << f.toInt();
    traceAllocations = cli.isSet("trace-allocations");
    if (cli.isSet("plain-grabber"))
        DuplicationManager::failInits = 1 << 30; // the sender falls back for good

    QTemporaryDir dir;
    dir.setAutoRemove(!cli.isSet("keep"));
    if (cli.isSet("keep"))
        fprintf(stderr, "video-bench: logs kept in %s\n", qPrintable(dir.path()));
    env.dir = dir.path();
    // An absolute path, so the children can still be started after the change of directory below.
    env.program = app.applicationFilePath();
    QDir::setCurrent(env.dir); // the sender reads its frame rate from Trelvo.ini here
    if (!qEnvironmentVariableIsEmpty("LUMIVEX_NS_PEER")) {
        env.peerNamespace = qEnvironmentVariable("LUMIVEX_NS_PEER");
        env.peerIp = qEnvironmentVariable("LUMIVEX_IP_PEER");
    }
    const QString framedLog = env.dir + "/framed.txt", annexbLog = env.dir + "/annexb.txt",
                  sendLog = env.dir + "/send.txt";
    // One hour: the receivers are started once and serve the whole run.
    const QString life = QString::number(60 * 60);
    // Three receivers on three ports: the sender's packets, FFmpeg's byte stream, and the send
    // test, which is run without decoding. Separate logs keep their arrivals apart.
    QProcess* framed = startChild({"--receive", env.peerIp, QString::number(PORT_VIDEO), "framed", "decode", framedLog, life}, true);
    QProcess* annexb = startChild({"--receive", env.peerIp, QString::number(PORT_VIDEO + 1), "annexb", "decode", annexbLog, life}, true);
    QProcess* sendSink = startChild({"--receive", env.peerIp, QString::number(PORT_VIDEO + 2), "framed", "count", sendLog, life}, true);

    const bool movingOnly = cli.isSet("moving-only");
    benchThreads = std::max(1, cli.value("threads").split(',').first().toInt());
    // 1. The link: 220 KB frames.
    const int sendFrames = quick ? 5 : movingOnly ? 1 : 60;
    // The setup for the rows marked "before". It is used with 600-byte writes and without waiting
    // for unsent bytes.
    VideoSocketOptions before;
    before.unsentLimit = 0;
    before.retransmitMinUs = 0;
    before.sendBuffer = 800;
    const QString device = qEnvironmentVariable("LUMIVEX_IF_HOST");
    // --series: those flip series alone (for quick comparisons).
    const bool seriesOnly = cli.isSet("series");
    SendResult sendBefore, sendPieces, sendWhole, sendMid;
    SendResult slowBefore, slowPieces, slowWhole, slowAfter;
    // One empty Result, so that results.front() in the table exists even when --series skips the
    // measurements.
    std::vector<Result> results(1);
    Result moving60, still, spinning;
    double ffMoving = NAN, ffStill = NAN, ffSpinning = NAN;
    std::vector<double> starts;
    if (!seriesOnly) {
    sendBefore = measureSend(before, 600, sendFrames, sendLog, false);
    sendPieces = measureSend(VideoSocketOptions(), 600, sendFrames, sendLog);
    // A piece size of 0 sends the frame in one write.
    sendWhole = measureSend(VideoSocketOptions(), 0, sendFrames, sendLog);
    sendMid = measureSend(VideoSocketOptions(), 16384, sendFrames, sendLog);
    // The same over a link shaped to 20 Mbit/s, where the network is slower
    // than the frames: the unsent bytes must stay small, so that the loop
    // waits instead of queueing old frames.
    if (!quick && !movingOnly && !env.peerNamespace.isEmpty() && !device.isEmpty()
        && QProcess::execute(QStringLiteral("tc"), {"qdisc", "add", "dev", device, "root", "tbf", "rate", "20mbit",
                                                    "burst", "32kbit", "latency", "200ms"}) == 0) {
        // Reached only when tc accepted the limit; otherwise these four results stay NAN and their
        // rows are left out.
        slowBefore = measureSend(before, 600, 10, sendLog, false);
        slowPieces = measureSend(VideoSocketOptions(), 600, 10, sendLog);
        slowWhole = measureSend(VideoSocketOptions(), 0, 10, sendLog);
        slowAfter = measureSend(VideoSocketOptions(), 16384, 10, sendLog);
        // The limit has to go before the next steps, which use the same device.
        QProcess::execute(QStringLiteral("tc"), {"qdisc", "del", "dev", device, "root"});
    }

    // 2. Moving content.
    QProcess* animation = startChild({"--animate"});
    // Drops the placeholder, so that front() is the first thread count measured.
    results.clear();
    for (const QString& t : cli.value("threads").split(','))
        results.push_back(measure(t.toInt(), warmup, seconds));
    ffMoving = withFfmpeg ? measureFfmpegCpu(warmup, seconds) : NAN;
    // The frame rate held on moving content when 60 are asked for (a
    // grabber that waits for changes sends fewer on a still screen).
    if (!movingOnly) {
        // Content that changes faster than 60 times a second.
        endChild(animation);
        animation = startChild({"--animate", "8"});
        // measure writes env.fps to the settings file and divides the CPU time by it. The steps
        // that follow count on 20, so it is put back.
        env.fps = 60;
        moving60 = measure(results.front().threads, warmup, quick ? 1 : std::max(2, seconds / 2));
        env.fps = 20;
    }
    // The animation's window goes with its process, which leaves the screen still for the next
    // step.
    endChild(animation);
    // This way out skips the common ending, so the receivers are ended here as well.
    if (movingOnly) {
        for (const Result& x : results)
            printf("x264 threads %d: capture to last byte %.2f ms (encode %.2f), CPU %.1f ms/frame, %.1f fps, "
                   "%.2f heap allocations per frame on the capture thread\n",
                   x.threads, x.inHand, x.encode, x.cpuPerFrame, x.fps, x.workerAllocsPerFrame);
        for (QProcess* p : {framed, annexb, sendSink})
            endChild(p);
        return 0;
    }

    // 3. A still desktop.
    still = measure(results.front().threads, warmup, seconds);
    ffStill = withFfmpeg ? measureFfmpegCpu(warmup, seconds) : NAN;

    // 4. Never still: only a small spinner changes.
    QProcess* spinner = startChild({"--spin", QString::number(4 * (warmup + seconds) + 10)});
    // The spinner was given 4 * (3 + 10) + 10 = 62 seconds with the default times. The two
    // measurements take 13 seconds each plus start-up, so it is still turning when they end.
    spinning = measure(results.front().threads, warmup, seconds);
    ffSpinning = withFfmpeg ? measureFfmpegCpu(warmup, seconds) : NAN;
    endChild(spinner);

    // 5. Start to the first frame at the receiver, the screen still.
    for (int i = 0; i < (quick ? 2 : 10); ++i) {
        writeFps(env.fps);
        auto* sender = new desktop_namager(env.peerIp, false, 0);
        sender->setDrawCursor(true);
        // Taken after the sender is made, so the figure holds what startMirror sets off and not
        // the construction.
        const int64_t t0 = realtimeNs();
        sender->startMirror();
        QThread::msleep(700);
        sender->stopMirror();
        delete sender->fpsText;
        delete sender;
        const std::vector<Arrival> a = readArrivals(framedLog, t0, realtimeNs());
        if (!a.empty())
            starts.push_back((a.front().last - t0) / 1e6);
        // A pause between starts, so that a late frame of one does not fall into the time of the
        // next.
        QThread::msleep(300);
    }
    } // !seriesOnly

    // 6. Screen change to arrival.
    struct Series {
        int fps;
        bool solid, spinner;
        double loss; // < 0: the plain veth; else the Wi-Fi-like link with this loss
        FlipResult ours, ff;
    };
    std::vector<Series> series;
    // The link in use at the moment: linkUp sets it, linkDown puts back -1, and runSeries copies
    // it into its result.
    double linkLoss = -1;
    auto runSeries = [&](int fps, bool solid, bool spin) {
        // Building s runs the whole flip series, as the call stands in the initialiser. FFmpeg's
        // turn comes after it, so the two do not compete for the CPU.
        Series s {fps, solid, spin, linkLoss, runFlipSeries(false, solid, fps, flipCount, framedLog, spin), FlipResult()};
        if (withFfmpeg)
            s.ff = runFlipSeries(true, solid, fps, flipCount, annexbLog, spin);
        series.push_back(s);
    };
    // The Wi-Fi-like link: 40 Mbit/s (tbf), 3 +- 1 ms each way and the loss
    // (a queue program of ours behind iptables' NFQUEUE, as these kernels
    // have no netem). Packets are held where they arrive: held on the way
    // out, they would still count against the sender's socket, which then
    // sends less (as no radio link makes it).
    const QString shaper = QFileInfo(env.program).dir().filePath(QStringLiteral("video-link-shaper"));
    // The shaped link needs the other namespace, the device, the host namespace's name and the
    // shaper beside this program. Without one of them linkUp returns false and those series are
    // left out.
    const bool linkPossible = !env.peerNamespace.isEmpty() && !device.isEmpty() && QFile::exists(shaper)
        && !qEnvironmentVariableIsEmpty("LUMIVEX_NS_HOST");
    std::vector<QProcess*> shapers;
    // In the receiver's namespace for the data, in ours for the answers.
    const QStringList queueRules[2] = {
        {"netns", "exec", env.peerNamespace, "iptables", "INPUT", "-i", qEnvironmentVariable("LUMIVEX_IF_PEER"), "-j",
         "NFQUEUE", "--queue-num", "7", "--queue-bypass"},
        {"netns", "exec", qEnvironmentVariable("LUMIVEX_NS_HOST"), "iptables", "INPUT", "-i", device, "-j", "NFQUEUE",
         "--queue-num", "8", "--queue-bypass"}};
    // Index 4 is the place right after "iptables", so "-I" gives "iptables -I INPUT ..." and "-D"
    // takes out the very same rule. linkUp reads the namespace at index 2 and the queue number at
    // index 10, so the order of the lists must be kept.
    auto withAction = [](QStringList rule, const char* action) {
        rule.insert(4, QString::fromLatin1(action));
        return rule;
    };
    // Also called when nothing is up or only half of it is; the commands then fail and are
    // ignored. The rules go before the programs that serve their queues.
    auto linkDown = [&] {
        for (const QStringList& rule : queueRules)
            QProcess::execute(QStringLiteral("ip"), withAction(rule, "-D"));
        QProcess::execute(QStringLiteral("tc"), {"qdisc", "del", "dev", device, "root"});
        for (QProcess* p : shapers)
            endChild(p);
        shapers.clear();
        linkLoss = -1;
    };
    // Begins with linkDown, so rules and limit are not added a second time. The shapers run before
    // the rules send them packets. Each failure after that undoes what was set up, so false means
    // that no link is left.
    auto linkUp = [&](double loss) {
        linkDown();
        if (!linkPossible)
            return false;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral("ip"), QStringList{"netns", "exec", queueRules[i][2], shaper, queueRules[i][10], "3",
                                                       "1", QString::number(loss), "3600"});
            if (!p->waitForReadyRead(5000)) {
                delete p;
                linkDown();
                return false;
            }
            shapers.push_back(p);
        }
        bool ok = QProcess::execute(QStringLiteral("tc"), {"qdisc", "add", "dev", device, "root", "tbf", "rate", "40mbit",
                                                           "burst", "16kb", "latency", "100ms"}) == 0;
        for (const QStringList& rule : queueRules)
            ok = ok && QProcess::execute(QStringLiteral("ip"), withAction(rule, "-I")) == 0;
        if (!ok) {
            fprintf(stderr, "video-bench: the Wi-Fi-like link could not be made (tc, iptables)\n");
            linkDown();
            return false;
        }
        linkLoss = loss;
        return true;
    };
    if (seriesOnly) {
        for (const QString& name : cli.value("series").split(',')) {
            // link-solid20, loss-mosaic20: over the Wi-Fi-like link, without and with loss
            const bool link = name.startsWith("link-"), lossy = name.startsWith("loss-");
            // A loss of 0.005 is half a percent. If the link cannot be made, this series is
            // skipped and the others go on.
            if ((link || lossy) && !linkUp(lossy ? 0.005 : 0))
                continue;
            // Both prefixes have five characters, so "loss-mosaic20" becomes "mosaic20".
            const QString kind = link || lossy ? name.mid(5) : name;
            // The rate starts at the first digit: "mosaic20" gives 20. A name that does not start
            // with "solid" means mosaic flips, so "spin60" is mosaic flips beside the spinner at
            // 60 fps.
            runSeries(kind.mid(kind.indexOf(QRegularExpression("[0-9]"))).toInt(), kind.startsWith("solid"),
                      kind.startsWith("spin"));
            linkDown();
        }
    } else {
        for (int fps : fpsList)
            for (bool solid : {true, false})
                runSeries(fps, solid, false);
        for (int fps : quick ? QList<int>{20} : QList<int>{20, 60})
            runSeries(fps, false, true);
        for (double loss : {0.0, 0.005})
            if (!quick && linkUp(loss)) {
                for (bool solid : {true, false})
                    runSeries(20, solid, false);
                linkDown();
            }
    }
    for (QProcess* p : {framed, annexb, sendSink})
        endChild(p);

    // The table.
    const Result& r = results.front();
    std::vector<Row> rows;
    // NAN when either side was not measured or the divisor is not positive, so the rows can say
    // "not compared" and not judge a false number.
    auto ratio = [](double a, double b) { return std::isnan(a) || std::isnan(b) || b <= 0 ? NAN : a / b; };
    const double configuredMbps = videoBitrate(1920, 1080, 0) / 1e6;
    for (const Series& s : series) {
        const QString what = QStringLiteral("%1%2 fps, %3%4: change to last byte ms")
                                 .arg(s.loss < 0 ? QString()
                                                 : QStringLiteral("40 Mbit/s link, %1 % loss, ").arg(s.loss * 100))
                                 .arg(s.fps)
                                 .arg(s.solid ? QStringLiteral("solid flip") : QStringLiteral("mosaic flip"))
                                 .arg(s.spinner ? QStringLiteral(", spinner") : QString());
        // FFmpeg figures from a series where it lost flips (it fell behind)
        // are marked and not used for the ratio.
        const bool ffSound = withFfmpeg && s.ff.found >= s.ff.flips * 9 / 10 && s.ff.flips > 0;
        // The largest share of FFmpeg's delay that still meets the target. The link is asked about
        // first, so solid flips over it get 0.8 and not 0.3.
        const double most = s.loss >= 0 ? 0.8 : s.spinner ? (s.fps == 60 ? 0.8 : 0.7) : s.solid ? 0.3 : 0.6;
        // With 40 flips FFmpeg must have shown at least 36 for a comparison; below that the ratio
        // is NAN.
        const double q = ffSound ? ratio(s.ours.median, s.ff.median) : NAN;
        const double q95 = ffSound ? ratio(s.ours.p95, s.ff.p95) : NAN;
        QString target = QStringLiteral("<= %1x").arg(most);
        QString met = std::isnan(q) ? QStringLiteral("not compared")
                                    : verdict(q <= most) + QStringLiteral(" (%1x)").arg(num(q, 2));
        if (s.loss >= 0) { // the link: the p95 too
            target = QStringLiteral("<= %1x, p95 too").arg(most);
            if (!std::isnan(q95))
                met = verdict(q <= most && q95 <= most) + QStringLiteral(" (%1x, %2x)").arg(num(q, 2), num(q95, 2));
        }
        const QString mark = withFfmpeg && !ffSound ? QStringLiteral(" *") : QString();
        rows.push_back({what + " median (p95)", num(s.ours.median) + " (" + num(s.ours.p95) + ")",
                        num(s.ff.median) + " (" + num(s.ff.p95) + ")" + mark, target, met});
        // One decibel below FFmpeg is allowed: 34.5 against 35.2 is met and printed as -0.7 dB.
        auto psnrMet = [&](double ours, double ff) {
            return std::isnan(ours) || std::isnan(ff) ? QStringLiteral("not compared")
                                                      : verdict(ours >= ff - 1)
                    + QStringLiteral(" (%1 dB)").arg(QString::number(ours - ff, 'f', 1));
        };
        rows.push_back({QStringLiteral("  PSNR dB, first frame / 700 ms on"),
                        num(s.ours.psnrFirst) + " / " + num(s.ours.psnrLater),
                        num(s.ff.psnrFirst) + " / " + num(s.ff.psnrLater), QStringLiteral(">= FFmpeg - 1"),
                        psnrMet(s.ours.psnrFirst, s.ff.psnrFirst) + ", " + psnrMet(s.ours.psnrLater, s.ff.psnrLater)});
        // Only beside the spinner does the picture keep changing between flips, so only there is
        // the sender held to the configured rate.
        const bool rateJudged = s.spinner;
        rows.push_back({QStringLiteral("  Mbit/s at the receiver"), num(s.ours.mbps, 2), num(s.ff.mbps, 2),
                        rateJudged ? QStringLiteral("%1 +- 10 %").arg(num(configuredMbps, 2)) : QString(),
                        rateJudged ? verdict(std::fabs(s.ours.mbps / configuredMbps - 1) <= 0.1) : QString()});
        rows.push_back({QStringLiteral("  flips found / made, frame bytes"),
                        QStringLiteral("%1/%2, %3").arg(s.ours.found).arg(s.ours.flips).arg(num(s.ours.bytes / 1024, 0) + "K"),
                        withFfmpeg ? QStringLiteral("%1/%2, %3").arg(s.ff.found).arg(s.ff.flips).arg(num(s.ff.bytes / 1024, 0) + "K")
                                   : QStringLiteral("-"),
                        QString(), QString()});
        if (s.loss >= 0) {
            // Ten percent more packets than FFmpeg is the limit, so a shorter delay cannot be
            // bought with many more packets.
            const double qp = ratio(s.ours.packetsPerFlip, s.ff.packetsPerFlip);
            rows.push_back({QStringLiteral("  packets sent per flip"), num(s.ours.packetsPerFlip),
                            num(s.ff.packetsPerFlip), QStringLiteral("<= FFmpeg's + 10 %"),
                            std::isnan(qp) ? QStringLiteral("not compared")
                                           : verdict(qp <= 1.1) + QStringLiteral(" (%1x)").arg(num(qp, 2))});
        }
        const bool fpsJudged = s.spinner && s.fps == 60;
        rows.push_back({QStringLiteral("  frames per second at the receiver"), num(s.ours.fps), num(s.ff.fps),
                        fpsJudged ? QStringLiteral(">= 59") : QString(), fpsJudged ? verdict(s.ours.fps >= 59) : QString()});
        rows.push_back({QStringLiteral("  frames not decoded"), QString::number(s.ours.undecoded),
                        withFfmpeg ? QString::number(s.ff.undecoded) : QStringLiteral("-"), QStringLiteral("0"),
                        verdict(s.ours.undecoded == 0)});
    }
    {
        // max_element returns the end of an empty list, which must not be read.
        const double worst = starts.empty() ? NAN : *std::max_element(starts.begin(), starts.end());
        rows.push_back({QStringLiteral("Start to first frame at the receiver ms, median / worst"),
                        num(percentile(starts, 0.5)) + " / " + num(worst), QString(), QStringLiteral("<= 100 every time"),
                        verdict(!starts.empty() && worst <= 100)});
    }
    const double qSpinning = ratio(spinning.cpuPerFrame, ffSpinning);
    rows.push_back({QStringLiteral("CPU ms per frame, spinner only"), num(spinning.cpuPerFrame), num(ffSpinning),
                    QStringLiteral("<= 0.75x"),
                    std::isnan(qSpinning) ? QStringLiteral("not compared")
                                          : verdict(qSpinning <= 0.75) + QStringLiteral(" (%1x)").arg(num(qSpinning, 2))});
    const double qMoving = ratio(r.cpuPerFrame, ffMoving), qStill = ratio(still.cpuPerFrame, ffStill);
    rows.push_back({QStringLiteral("CPU ms per frame, moving content"), num(r.cpuPerFrame), num(ffMoving),
                    QStringLiteral("<= 0.5x"),
                    std::isnan(qMoving) ? QStringLiteral("not compared")
                                        : verdict(qMoving <= 0.5) + QStringLiteral(" (%1x)").arg(num(qMoving, 2))});
    rows.push_back({QStringLiteral("CPU ms per frame, still desktop"), num(still.cpuPerFrame), num(ffStill),
                    QStringLiteral("<= 0.25x"),
                    std::isnan(qStill) ? QStringLiteral("not compared")
                                       : verdict(qStill <= 0.25) + QStringLiteral(" (%1x)").arg(num(qStill, 2))});
    rows.push_back({QStringLiteral("frames per second, moving"), num(r.fps), QString(), QString::number(env.fps), QString()});
    rows.push_back({QStringLiteral("frames per second, moving, 60 asked"), num(moving60.fps), QString(),
                    QStringLiteral("60"), verdict(moving60.fps >= 59 && moving60.fps <= 61)});
    rows.push_back({QStringLiteral("  capture to last byte median ms"), num(moving60.inHand, 2), QString(), QString(),
                    QString()});
    rows.push_back({QStringLiteral("grab / convert / encode / send median ms"),
                    QStringLiteral("%1 / %2 / %3 / %4").arg(num(r.grab, 2), num(r.convert, 2), num(r.encode, 2), num(r.send, 2)),
                    QString(), QString(), QString()});
    // A grabber that waits for the screen to change spends part of its grab
    // waiting: the frame is captured when the grab returns.
    rows.push_back({QStringLiteral("capture to last byte median ms, moving"), num(r.inHand, 2), QString(),
                    QStringLiteral("<= 10"), verdict(r.inHand <= 10)});
    rows.push_back({QStringLiteral("  from the start of the grab"), num(r.total, 2), QString(), QString(), QString()});
    // Below 0.05 counts as none: in 200 frames, 10 seconds at 20 fps, up to 9 allocations still
    // pass.
    rows.push_back({QStringLiteral("heap allocations per frame, capture thread"), num(r.workerAllocsPerFrame, 2),
                    QString(), QStringLiteral("0"), verdict(r.workerAllocsPerFrame < 0.05)});
    rows.push_back({QStringLiteral("  still desktop"), num(still.workerAllocsPerFrame, 2), QString(), QStringLiteral("0"),
                    verdict(still.workerAllocsPerFrame < 0.05)});
    rows.push_back({QStringLiteral("  whole process"), num(r.allocsPerFrame, 2), QString(), QString(), QString()});
    auto sendRow = [&](const QString& name, const SendResult& s, bool judged) {
        rows.push_back({name + QStringLiteral(" ms median (p95)"), num(s.median, 2) + " (" + num(s.p95, 2) + ")",
                        QString(), judged ? QStringLiteral("<= 1") : QString(), judged ? verdict(s.median <= 1) : QString()});
        rows.push_back({QStringLiteral("  MB/s, writes per frame, most bytes unsent"),
                        QStringLiteral("%1, %2, %3").arg(num(s.mbPerSecond, 0)).arg(s.syscallsPerFrame).arg(s.maxUnsent),
                        QString(), QString(), QString()});
    };
    // The piece size that the sender itself uses. Only the row measured with that size is held to
    // the target; the others are there to compare.
    const int pieces = videoSendPieceBytes();
    sendRow(QStringLiteral("220 KB frame, first to last byte, before"), sendBefore, false);
    sendRow(QStringLiteral("220 KB frame, unsent limit, 600-byte writes"), sendPieces, false);
    sendRow(QStringLiteral("220 KB frame, unsent limit, 16 KB writes"), sendMid, pieces == 16384);
    sendRow(QStringLiteral("220 KB frame, unsent limit, one write"), sendWhole, pieces == 0);
    if (!std::isnan(slowBefore.median)) {
        sendRow(QStringLiteral("20 Mbit/s link, 220 KB frame, before"), slowBefore, false);
        sendRow(QStringLiteral("20 Mbit/s link, 220 KB frame, 600-byte writes"), slowPieces, false);
        sendRow(QStringLiteral("20 Mbit/s link, 220 KB frame, one write"), slowWhole, false);
        sendRow(QStringLiteral("20 Mbit/s link, 220 KB frame, 16 KB writes"), slowAfter, false);
    }

    printf("\n1920x1080, %d CPUs, load %s; receiver %s%s; moving/still %d s after %d s, %d flips a series\n\n",
           QThread::idealThreadCount(), qPrintable(loadAverage()), qPrintable(env.peerIp),
           env.peerNamespace.isEmpty() ? " (loopback)" : " (other network namespace, veth)", seconds, warmup, flipCount);
    printf("| %-52s | %-16s | %-10s | %-18s | %-14s |\n", "measure", "Lumivex", "FFmpeg", "target", "");
    printf("|%s|%s|%s|%s|%s|\n", QByteArray(54, '-').constData(), QByteArray(18, '-').constData(),
           QByteArray(12, '-').constData(), QByteArray(20, '-').constData(), QByteArray(16, '-').constData());
    // An empty FFmpeg cell is printed as a space, and the padding keeps the columns in line.
    for (const Row& row : rows)
        printf("| %-52s | %-16s | %-10s | %-18s | %-14s |\n", qPrintable(row.name), qPrintable(row.ours),
               qPrintable(row.ffmpeg.isEmpty() ? QStringLiteral(" ") : row.ffmpeg), qPrintable(row.target),
               qPrintable(row.verdict));
    if (withFfmpeg)
        printf("\n* FFmpeg fell behind in that series (fewer than 9 in 10 flips arrived): not compared.\n");
    // Only for several counts in --threads; the table itself shows the first.
    if (results.size() > 1) {
        printf("\nx264 slice threads:");
        for (const Result& x : results)
            printf("  %d: capture to last byte %.2f ms, CPU %.1f ms/frame, %.1f fps;", x.threads, x.inHand, x.cpuPerFrame, x.fps);
        printf("\n");
    }
    if (traceAllocations)
        printTraces();
    // Missed targets show in the table only; the exit code stays 0.
    return 0;
}
