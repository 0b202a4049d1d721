// Test-only program: installs the crash handler the way the program does
// and then crashes in the way its argument names.
#include "app/crashhandler.h"
#include "app/desktop_thread.h"
#include "link/pointercontrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace crashprobe {
// Declared ahead because the worker class below calls it before its definition.
int overflow(int depth);
}

namespace {
// Overflows the stack of a worker thread instead of the main one, through the same function that
// the "overflow" mode uses.
class OverflowWorker : public desktop_thread {
protected:
    void run() override { std::printf("%d\n", crashprobe::overflow(0)); }
};
}  // namespace

namespace crashprobe {

// Kept out of line, like the other crash functions, so that it has a stack frame of its own and
// its name can be found in the log. The volatile target keeps the compiler from dropping the
// write.
[[gnu::noinline]] void crashNullDereference()
{
    volatile int* p = nullptr;
    *p = 42;
}

[[gnu::noinline]] void crashAbort()
{
    std::abort();
}

// main() has no handler for it, so the exception ends in std::terminate().
[[gnu::noinline]] void crashThrow()
{
    throw std::runtime_error("probe");
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
// The addition after the call uses the frame once more, so the recursion cannot be turned into a
// loop. The volatile array makes each frame bigger and the overflow quicker.
[[gnu::noinline]] int overflow(int depth)
{
    volatile char pad[256];
    pad[0] = char(depth);
    return overflow(depth + 1) + pad[0];
}

// recurse(300) puts 301 frames of its own below the crash, well past the 100 lines the log holds.
// As above, the addition keeps the frames real.
[[gnu::noinline]] int recurse(int depth)
{
    volatile char pad[16];
    pad[0] = 1;
    if (depth == 0) {
        crashNullDereference();
        return 0;
    }
    return recurse(depth - 1) + pad[0];
}

}  // namespace crashprobe

int main(int argc, char* argv[])
{
    installUnhandledExceptionFilter();
    QCoreApplication app(argc, argv);
    // The name is part of the data folder's path, so it has to be set before the folder is looked
    // up and created.
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    const char* mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "null"))
        crashprobe::crashNullDereference();
    else if (!std::strcmp(mode, "abort"))
        crashprobe::crashAbort();
    else if (!std::strcmp(mode, "throw"))
        crashprobe::crashThrow();
    else if (!std::strcmp(mode, "overflow"))
        std::printf("%d\n", crashprobe::overflow(0));
    else if (!std::strcmp(mode, "deep"))
        std::printf("%d\n", crashprobe::recurse(300));
    else if (!std::strcmp(mode, "held-input")) {
        // Reverse control holds Shift and the left button when the crash comes.
        pointercontrl::Backends b;
        // Replaces the real backends: no service is reported, and the keyboard command is one that
        // succeeds without doing anything.
        b.serviceRunning = [] { return false; };
        b.keyboardCommand = QStringLiteral("true");
        // Not deleted, so the input still counts as held when the crash comes.
        auto* control = new pointercontrl(pointercontrl::Detached{}, false, b);
        const uchar shift[8] = {4, 1, 0, 0, 0, 0, 0xFF, 0xE1};
        const uchar left[8] = {5, 1, 0, 100, 0, 100, 0, 0};
        control->feed(QByteArray(reinterpret_cast<const char*>(shift), 8) +
                      QByteArray(reinterpret_cast<const char*>(left), 8));
        std::printf("held\n");
        // A crash skips the flush at exit; without this line the text would be lost in the buffer.
        std::fflush(stdout);
        QThread::msleep(300);
        crashprobe::crashNullDereference();
    } else if (!std::strcmp(mode, "thread-overflow")) {
        // A worker of the program's own kind; the reserve stack is its own.
        OverflowWorker worker;
        worker.startThread();
        // Returning from here would end the process before the worker has used up its stack.
        for (;;)
            QThread::msleep(100);
    } else if (!std::strcmp(mode, "thread")) {
        std::thread t([] { crashprobe::crashNullDereference(); });
        t.join();
    }
    // Reached when the mode is missing or unknown, or when a crash did not happen. Code 3 is a
    // normal exit, which the tests do not accept as a crash.
    std::fprintf(stderr, "crashprobe: no crash for mode '%s'\n", mode);
    return 3;
}
