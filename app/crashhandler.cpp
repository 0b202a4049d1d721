#include "app/crashhandler.h"

#include "platform/reserve_stack.h"

#include "app/crashreport.h"
#include "app/crashsettings.h"
#include "platform/crashdump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kMaxFrames = 256;
constexpr std::size_t kPathMax = 1024;
constexpr std::uint32_t kFlagRaised = 1;  // "non-continuable": the program raised it
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler needs is prepared before a crash, because it may
// not allocate, lock or ask Qt.
struct CrashPaths {
    char dumpDir[kPathMax];
    char logDir[kPathMax];
    char settings[kPathMax];
    char reporter[kPathMax];
    long utcOffset;  // seconds east of UTC when last refreshed
};
CrashPaths g_paths[2];
std::atomic<int> g_pathIndex{-1};

// The reserve stack that signal handlers of the main thread run on, so a
// stack overflow can still be reported.
alignas(64) char g_reserveStack[128 * 1024];

void* g_frames[kMaxFrames];
std::atomic<long> g_crashingThread{0};

// What the reporting copy of the process needs.
struct Crash {
    int first;
    int count;
    std::uint32_t code;
    std::uint32_t flags;
    std::uint64_t address;
    const CrashPaths* paths;
} g_crash;

long currentThreadId()
{
    return syscall(SYS_gettid);
}

void copyPath(char* out, const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(out, 0, kPathMax);
    if (bytes.size() < int(kPathMax))
        std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
}

std::int64_t monotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] void dieBySignal(int sig)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, getpid(), currentThreadId(), sig);
    _exit(128 + sig);
}

void waitBounded(pid_t child, int limitMs)
{
    const std::int64_t start = monotonicMs();
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            return;
        if (monotonicMs() - start >= limitMs)
            break;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs in the forked copy on a fresh stack: resolve, write the crash log,
// then hand the text to the uploader.
[[noreturn]] void reportInCopy()
{
    const CrashPaths& paths = *g_crash.paths;
    // First what the user feels: input the program injected and holds.
    platform::runCrashCleanup();
    // Symbols come from local files only; a crash never fetches anything.
    unsetenv("DEBUGINFOD_URLS");
    const std::vector<StackFrameRecord> frames = walkStack(g_frames + g_crash.first, g_crash.count);
    const std::string text = crashText(formatExceptionSummary(g_crash.code, g_crash.address, g_crash.flags), frames);

    char stamp[64] = {};
    platform::appendLocalTime(stamp, sizeof stamp, std::int64_t(time(nullptr)), paths.utcOffset);
    appendCrashLog(paths.logDir, stamp, text);

    if (paths.reporter[0]) {
        const int fd = int(syscall(SYS_memfd_create, "lumivex-crash-log", 0));
        if (fd >= 0) {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            lseek(fd, 0, SEEK_SET);
            dup2(fd, STDIN_FILENO);
            // The uploader must not keep the crashed program's connections open.
            if (syscall(SYS_close_range, 3, ~0u, 0) != 0) {
                for (int i = 3; i < 4096; ++i)
                    close(i);
            }
            char arg0[] = "lumivex-crashreport";
            char settingsArg[] = "--settings";
            char codeArg[] = "--code";
            char code[] = "101";
            char* argv[] = {arg0, settingsArg, const_cast<char*>(paths.settings), codeArg, code, nullptr};
            execv(paths.reporter, argv);
        }
    }
    _exit(0);
}

ucontext_t g_copyContext;
ucontext_t g_copyReturn;

void startReportInCopy()
{
    // The copy starts on the reserve stack (or the faulting stack): move to
    // a fresh, large one for the symbol lookup.
    for (int sig : kCrashSignals)
        signal(sig, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    const std::size_t size = 8 * 1024 * 1024;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        reportInCopy();
    getcontext(&g_copyContext);
    g_copyContext.uc_stack.ss_sp = stack;
    g_copyContext.uc_stack.ss_size = size;
    g_copyContext.uc_link = nullptr;
    makecontext(&g_copyContext, reportInCopy, 0);
    swapcontext(&g_copyReturn, &g_copyContext);
    _exit(0);
}

bool looksLikeStackOverflow(const siginfo_t* si, const ucontext_t* uc)
{
    if (!si || !uc || si->si_signo != SIGSEGV)
        return false;
    const auto fault = std::uint64_t(reinterpret_cast<std::uintptr_t>(si->si_addr));
    const auto sp = std::uint64_t(uc->uc_mcontext.gregs[REG_RSP]);
    // The fault lies close to the stack pointer, in the guard area below
    // the stack (a frame may reach up to 1 MiB down).
    if (fault <= sp)
        return sp - fault <= 1024 * 1024;
    return fault - sp <= 4096;
}

// sig is 0 for an uncaught C++ exception.
[[gnu::noinline]] void handleCrash(int sig, siginfo_t* si, ucontext_t* uc)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            dieBySignal(sig ? sig : SIGABRT);  // the report itself crashed
        for (;;)
            pause();  // another thread reports; it ends the process
    }

    const int n = backtrace(g_frames, kMaxFrames);
    std::uint64_t address = 0;
    int first = n > 2 ? 2 : 0;  // skip this handler's own frames
    if (sig && uc) {
        address = std::uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
        // Start at the faulting instruction, past the signal trampoline.
        bool found = false;
        for (int i = 0; i < n; ++i) {
            if (reinterpret_cast<std::uintptr_t>(g_frames[i]) == address) {
                first = i;
                found = true;
                break;
            }
        }
        if (!found && n > 0) {
            first = n > 2 ? 2 : 0;
            g_frames[first] = reinterpret_cast<void*>(address);
        }
    } else if (n > first) {
        address = std::uint64_t(reinterpret_cast<std::uintptr_t>(g_frames[first]));
    }

    const bool raised = !sig || sig == SIGABRT || !si || si->si_code <= 0;
    const std::uint32_t code = sig ? crashCodeForSignal(sig, si ? si->si_code : 0, looksLikeStackOverflow(si, uc))
                                   : 0xE06D7363u;
    const int index = g_pathIndex.load();
    const CrashPaths* paths = index >= 0 ? &g_paths[index] : nullptr;

    if (paths) {
        platform::CrashDumpInfo info;
        info.signal = sig;
        info.signalCode = si ? si->si_code : 0;
        info.pid = int(getpid());
        info.tid = int(self);
        info.errorCode = code;
        info.flags = raised ? kFlagRaised : 0;
        info.address = address;
        info.faultAddress = si ? std::uint64_t(reinterpret_cast<std::uintptr_t>(si->si_addr)) : 0;
        info.time = std::int64_t(time(nullptr));
        info.frames = g_frames + first;
        info.frameCount = n - first;
        info.context = uc;
        static char dumpPath[kPathMax + 64];
        dumpPath[0] = '\0';
        platform::appendText(dumpPath, sizeof dumpPath, paths->dumpDir);
        platform::appendText(dumpPath, sizeof dumpPath, "/Lumivex_");
        platform::appendLocalTime(dumpPath, sizeof dumpPath, info.time, paths->utcOffset);
        platform::appendText(dumpPath, sizeof dumpPath, ".dmp");
        platform::writeCrashDump(dumpPath, info);

        g_crash = Crash{first, n - first, code, info.flags, address, paths};
        // A plain fork: glibc's fork() runs handlers and takes locks that
        // the crashed thread may hold.
        const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (child == 0)
            startReportInCopy();
        if (child > 0)
            waitBounded(pid_t(child), kReportLimitMs);
    }
    dieBySignal(sig ? sig : SIGABRT);
}

void onSignal(int sig, siginfo_t* si, void* context)
{
    handleCrash(sig, si, static_cast<ucontext_t*>(context));
}

[[noreturn]] void onTerminate()
{
    static ucontext_t uc;
    getcontext(&uc);
    handleCrash(0, nullptr, &uc);
    dieBySignal(SIGABRT);
}

void connectRefresh()
{
    refreshCrashPaths();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::applicationNameChanged, app, refreshCrashPaths);
        QObject::connect(app, &QCoreApplication::organizationNameChanged, app, refreshCrashPaths);
    }
}
Q_COREAPP_STARTUP_FUNCTION(connectRefresh)

}  // namespace

std::uint32_t crashCodeForSignal(int signal, int signalCode, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV:
        return stackOverflow ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0xC0000090u;
        }
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGABRT:
        return 0x40000015u;
    default:
        return 0xC0000005u;
    }
}

void refreshCrashPaths()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const int next = g_pathIndex.load() == 0 ? 1 : 0;
    CrashPaths& p = g_paths[next];
    copyPath(p.dumpDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    copyPath(p.logDir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/Trelvo_Log"));
    copyPath(p.settings, crashSettingsPath());
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString reporter = exeDir + QStringLiteral("/lumivex-crashreport");
    copyPath(p.reporter, QFileInfo::exists(reporter) ? reporter : QString());
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    p.utcOffset = local.tm_gmtoff;
    g_pathIndex.store(next);
}

void installCrashStackForThisThread()
{
    platform::installThreadReserveStack();
}

void installUnhandledExceptionFilter()
{
    refreshCrashPaths();
    // backtrace() loads the unwinder on first use: do that now, not in a crash.
    void* warm[2];
    backtrace(warm, 2);

    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_reserveStack;
    ss.ss_size = sizeof g_reserveStack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCrashSignals)
        sigaction(sig, &sa, nullptr);
    std::set_terminate(onTerminate);
}
