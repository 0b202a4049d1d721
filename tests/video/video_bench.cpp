// video-bench: how fast the capture worker grabs, converts, encodes and
// sends full HD frames of moving content, next to FFmpeg's own x11grab +
// libx264 pipeline with the same encoder settings on the same display.
// A benchmark to run by hand, not a test (see the README):
//
//   tests/harness/with-xvfb.sh build/tests/video-bench [--seconds 20]
//       [--warmup 3] [--threads 4] [--no-ffmpeg]
//
// --threads takes a list (e.g. 1,2,4,8,16) to compare x264 slice-thread
// counts. The moving content and the receiver run as child processes so
// that the CPU time measured here is the sender's alone. Every heap
// allocation of this process is counted (malloc and friends are wrapped).
#include "capture/desktop_namager.h"
#include "capture/videoencoder.h"
#include "capture/videopacket.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <execinfo.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- counting allocator -------------------------------------------------
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
static std::atomic<long> allocations{0};
static std::atomic<long> workerAllocations{0};
static thread_local bool onWorkerThread = false;

// With --trace-allocations, the call stacks of the capture thread's
// allocations during one second are kept and printed at the end.
static std::atomic<bool> tracing{false};
static thread_local bool inTrace = false;
struct Trace {
    void* frames[8];
    int depth;
};
static Trace traces[4096];
static std::atomic<int> traceCount{0};

static inline void counted()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (onWorkerThread) {
        workerAllocations.fetch_add(1, std::memory_order_relaxed);
        if (tracing.load(std::memory_order_relaxed) && !inTrace) {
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
    for (int i = 0; i < n && i < 200; ++i) {
        fprintf(stderr, "--- %d\n", i);
        backtrace_symbols_fd(traces[i].frames + 2, traces[i].depth - 2, 2);
    }
}

extern "C" {
void* malloc(size_t n)
{
    counted();
    return __libc_malloc(n);
}
void free(void* p)
{
    __libc_free(p);
}
void* calloc(size_t a, size_t b)
{
    counted();
    return __libc_calloc(a, b);
}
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
    return 0;
}
}

// ---- child roles --------------------------------------------------------

// Full-screen content that moves everywhere, like scrolling a page.
class Animation : public QWidget {
public:
    Animation() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, 1920, 1080);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++tick;
            update();
        });
        timer->start(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int shift = (tick * 7) % 240;
        for (int y = -240; y < 1080; y += 40) {
            const QColor c = QColor::fromHsv((y / 40 * 23 + tick) % 360, 120, 230);
            p.fillRect(0, y + shift, 1920, 40, c);
        }
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int y = -240; y < 1080; y += 24)
            p.drawText(20 + (tick % 50), y + shift,
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 0123456789 %2")
                           .arg((y + 240) / 24)
                           .arg(tick));
        p.fillRect(QRect((tick * 13) % 1700, 300 + (tick * 5) % 600, 200, 150), QColor::fromHsv(tick % 360, 255, 255));
    }

private:
    int tick = 0;
};

static int runAnimation(int argc, char** argv)
{
    QApplication app(argc, argv);
    Animation a;
    a.show();
    QTimer::singleShot(500, [] {
        printf("ready\n");
        fflush(stdout);
    });
    QTimer::singleShot(15 * 60 * 1000, &app, &QApplication::quit); // never outlive a forgotten run
    return app.exec();
}

// The receiver: accepts connections one after another and throws the bytes away.
static int runDrain(const char* ip)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(PORT_VIDEO);
    inet_pton(AF_INET, ip, &a.sin_addr);
    const int l = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 4) != 0) {
        perror("video-bench drain");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    static char buf[1 << 16];
    timeval limit {15 * 60, 0};
    setsockopt(l, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (;;) {
        const int c = accept(l, nullptr, nullptr);
        if (c < 0)
            return 0;
        while (read(c, buf, sizeof buf) > 0) {
        }
        close(c);
    }
}

// ---- measurement --------------------------------------------------------

struct Recorder {
    std::vector<FrameTimings> frames = std::vector<FrameTimings>(100000);
    std::atomic<int> count{0};
    std::atomic<bool> recording{false};
};

static void record(void* context, const FrameTimings& t)
{
    onWorkerThread = true;
    auto* r = static_cast<Recorder*>(context);
    if (!r->recording.load())
        return;
    const int i = r->count.load();
    if (i < static_cast<int>(r->frames.size())) {
        r->frames[i] = t;
        r->count.store(i + 1);
    }
}

static double median(std::vector<int> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] / 1000.0;
}

static double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Result {
    int threads = 0;
    double fps = 0, grab = 0, convert = 0, encode = 0, send = 0, total = 0, cpuPerFrame = 0;
    double allocsPerFrame = 0, workerAllocsPerFrame = 0;
    int frames = 0;
};

static bool traceAllocations = false;

static Result measure(int threads, int warmup, int seconds)
{
    setVideoEncoderThreads(threads);
    Recorder rec;
    Result r;
    r.threads = threads;
    auto* sender = new desktop_namager(QStringLiteral("127.0.4.99"), false, 0);
    sender->setDrawCursor(true);
    sender->setFrameProbe(record, &rec);
    sender->startMirror();
    QThread::sleep(warmup);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const long a0 = allocations.load(), w0 = workerAllocations.load();
    QElapsedTimer clock;
    clock.start();
    rec.recording.store(true);
    if (traceAllocations) {
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder before tracing starts
        tracing.store(true);
        QThread::sleep(1);
        tracing.store(false);
        QThread::sleep(seconds > 1 ? seconds - 1 : 0);
    } else {
        QThread::sleep(seconds);
    }
    rec.recording.store(false);
    const int n = rec.count.load();
    const double elapsed = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    const long allocs = allocations.load() - a0, workerAllocs = workerAllocations.load() - w0;
    if (sender->status.load() != 0)
        fprintf(stderr, "video-bench: the cast failed with status %d\n", sender->status.load());
    sender->stopMirror();
    delete sender->fpsText;
    delete sender;

    std::vector<int> grab, convert, encode, send, total;
    for (int i = 0; i < n; ++i) {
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
    r.cpuPerFrame = n ? cpu * 1000 / n : 0;
    r.allocsPerFrame = n ? double(allocs) / n : 0;
    r.workerAllocsPerFrame = n ? double(workerAllocs) / n : 0;
    return r;
}

struct FfmpegResult {
    bool ran = false;
    int frames = 0;
    double fps = 0, encode = 0, cpuPerFrame = 0;
};

static FfmpegResult measureFfmpeg(int warmup, int seconds)
{
    FfmpegResult f;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-nostdin", "-benchmark_all", "-f", "x11grab", "-framerate", "20", "-video_size",
             "1920x1080", "-i", qEnvironmentVariable("DISPLAY"), "-t", QString::number(warmup + seconds), "-c:v",
             "libx264", "-preset", "superfast", "-tune", "zerolatency", "-f", "null", "-"});
    if (!p.waitForFinished((warmup + seconds + 30) * 1000)) {
        p.kill();
        p.waitForFinished(2000);
        return f;
    }
    const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    const QString out = QString::fromLocal8Bit(p.readAll()).replace('\r', '\n');
    std::vector<int> encode;
    const QRegularExpression bench(QStringLiteral("bench:\\s+\\d+ user\\s+\\d+ sys\\s+(\\d+) real encode_video"));
    auto it = bench.globalMatch(out);
    int index = 0;
    while (it.hasNext()) {
        const int us = it.next().captured(1).toInt();
        if (index++ >= warmup * 20)
            encode.push_back(us);
    }
    const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    auto fit = frame.globalMatch(out);
    while (fit.hasNext())
        f.frames = fit.next().captured(1).toInt();
    f.ran = f.frames > 0;
    f.fps = f.frames / double(warmup + seconds);
    f.encode = median(encode);
    f.cpuPerFrame = f.frames ? cpu * 1000 / f.frames : 0;
    return f;
}

int main(int argc, char** argv)
{
    if (argc > 1 && !strcmp(argv[1], "--animate"))
        return runAnimation(argc, argv);
    if (argc > 2 && !strcmp(argv[1], "--drain"))
        return runDrain(argv[2]);

    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"seconds", "measured seconds per run", "N", "20"});
    cli.addOption({"warmup", "seconds before measuring", "N", "3"});
    cli.addOption({"threads", "x264 slice-thread counts to compare", "LIST", "4"});
    cli.addOption({"no-ffmpeg", "skip the FFmpeg comparison"});
    cli.addOption({"trace-allocations", "print the call stacks of the capture thread's allocations"});
    cli.process(app);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "video-bench: needs an X display of 1920x1080 (see tests/harness/with-xvfb.sh)\n");
        return 2;
    }
    const int seconds = cli.value("seconds").toInt();
    const int warmup = cli.value("warmup").toInt();
    traceAllocations = cli.isSet("trace-allocations");

    auto child = [&](const QStringList& args) {
        auto* p = new QProcess;
        p->start(app.applicationFilePath(), args);
        if (!p->waitForReadyRead(10000))
            qFatal("video-bench: child %s did not start", qPrintable(args.join(' ')));
        return p;
    };
    QProcess* animation = child({"--animate"});
    QProcess* drain = child({"--drain", "127.0.4.99"});

    std::vector<Result> results;
    for (const QString& t : cli.value("threads").split(',')) {
        results.push_back(measure(t.toInt(), warmup, seconds));
    }
    FfmpegResult ff;
    if (!cli.isSet("no-ffmpeg"))
        ff = measureFfmpeg(warmup, seconds);

    for (QProcess* p : {animation, drain}) {
        p->kill();
        p->waitForFinished(3000);
        delete p;
    }

    auto ratio = [](double a, double b) { return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-"); };
    printf("\n1920x1080 moving content, %d s measured after %d s warm-up, %d CPUs\n\n", seconds, warmup,
           QThread::idealThreadCount());
    printf("%-28s", "");
    for (const Result& r : results)
        printf("  lumivex x%-3d", r.threads);
    printf("  %12s  %s\n", ff.ran ? "ffmpeg" : "", ff.ran ? "ratio (first/ffmpeg)" : "");
    auto row = [&](const char* name, double Result::*field, double ffValue, bool hasFf) {
        printf("%-28s", name);
        for (const Result& r : results)
            printf("  %12.2f", r.*field);
        if (ff.ran && hasFf)
            printf("  %12.2f  %s", ffValue, qPrintable(ratio(results[0].*field, ffValue)));
        else if (ff.ran)
            printf("  %12s", "-");
        printf("\n");
    };
    row("frames per second", &Result::fps, ff.fps, true);
    row("grab median ms", &Result::grab, 0, false);
    row("convert median ms", &Result::convert, 0, false);
    row("encode median ms", &Result::encode, ff.encode, true);
    row("send median ms", &Result::send, 0, false);
    row("capture to last byte ms", &Result::total, 0, false);
    row("CPU ms per frame", &Result::cpuPerFrame, ff.cpuPerFrame, true);
    row("allocations per frame", &Result::allocsPerFrame, 0, false);
    row("  of them, capture thread", &Result::workerAllocsPerFrame, 0, false);

    if (traceAllocations)
        printTraces();
    const Result& r = results[0];
    printf("\nTargets (first column): 20 fps %s, capture to last byte <= 25 ms %s, CPU <= 0.6 x ffmpeg %s\n",
           r.fps >= 19.5 ? "met" : "MISSED", r.total <= 25 ? "met" : "MISSED",
           !ff.ran ? "not compared" : r.cpuPerFrame <= 0.6 * ff.cpuPerFrame ? "met" : "MISSED");
    return 0;
}
