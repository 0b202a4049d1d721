#include "app/clean_exit.h"

#include "app/QsLog.h"
#include "capture/virtualmonitor.h"
#include "link/commandchannel.h"
#include "platform/input_release.h"
#include "platform/virtualdisplay.h"
#include "platform/x11screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSocketNotifier>
#include <QThread>

#include <X11/Xlib.h>

#include <atomic>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cleanexit {
namespace {

int signalPipe[2] = {-1, -1};
std::atomic<int> signalsTaken{0};
std::atomic<int> lastSignalNumber{0};
std::atomic<int> farewellsInFlight{0};
std::atomic<bool> armed{false};
std::atomic<bool> emergencyDone{false};
std::function<void()> quitPath;
QMutex receiverMutex;
QString receiver;

extern "C" void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (signalPipe[1] >= 0) {
        ssize_t n = write(signalPipe[1], &byte, 1);
        (void)n;
    }
    errno = saved;
}

// Xlib calls this when a display connection broke; the process must end.
// The workers of a cast still run: going through exit() would destroy
// what they use under them, so the end comes at once after the clean-up.
int onXConnectionLost(::Display*)
{
    QLOG_ERROR() << "the connection to the X server was lost; cleaning up before the end";
    emergencyCleanup();
    ::_exit(1);
}

// The toolkit ends the process with exit(1) when its X connection broke
// without going through Xlib; an exit while still armed means that.
void atExit()
{
    if (!armed.load())
        return;
    QLOG_ERROR() << "the program ends without its X connection; cleaning up before the end";
    emergencyCleanup();
    ::_exit(1);
}

bool virtualMonitorPlugged()
{
    return !platform::virtualMonitorRect().isEmpty() || platform::virtualDisplayDriver().pluggedMonitors() > 0;
}

void takeSignals(QSocketNotifier* notifier)
{
    unsigned char bytes[16];
    const ssize_t n = read(notifier->socket(), bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        const int sig = bytes[i];
        lastSignalNumber = sig;
        if (signalsTaken.fetch_add(1) == 0) {
            QLOG_INFO() << "signal" << sig << "received: the program ends";
            if (quitPath)
                quitPath();
            else
                QCoreApplication::exit(0);
        } else {
            // The orderly exit is stuck: do what must not be left behind.
            QLOG_INFO() << "signal" << sig << "received again: the program ends at once";
            emergencyCleanup();
            armed = false;
            ::_exit(128 + sig);
        }
    }
}

}  // namespace

void install(std::function<void()> quit)
{
    quitPath = std::move(quit);
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        QLOG_ERROR() << "signals cannot be taken: no pipe";
        signalPipe[0] = signalPipe[1] = -1;
    }
    if (signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] { takeSignals(notifier); });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaction(sig, &sa, nullptr);
    }
    // Instead of the toolkit's handler, which only says so and exits.
    XSetIOErrorHandler(onXConnectionLost);
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(atExit);
        atExitRegistered = true;
    }
    armed = true;
}

void installForWindow(QObject* window)
{
    install([window] { QMetaObject::invokeMethod(window, "exitApp", Qt::QueuedConnection); });
}

void finish()
{
    if (virtualMonitorPlugged()) {
        QLOG_INFO() << "the virtual monitor was still plugged in at the end; unplugging it";
        virtualMonitorPlugOut();
    }
    QElapsedTimer waited;
    waited.start();
    while (farewellsInFlight.load() > 0 && waited.elapsed() < kFarewellWaitMs)
        QThread::msleep(20);
    if (farewellsInFlight.load() > 0) {
        QLOG_ERROR() << "a farewell to the receiver did not finish in time";
    }
    armed = false;
}

void setGreetedReceiver(const QString& ip)
{
    QMutexLocker lock(&receiverMutex);
    receiver = ip;
}

QString greetedReceiver()
{
    QMutexLocker lock(&receiverMutex);
    return receiver;
}

void farewellStarted()
{
    farewellsInFlight.fetch_add(1);
}

void farewellDone()
{
    farewellsInFlight.fetch_sub(1);
}

void emergencyCleanup()
{
    if (emergencyDone.exchange(true))
        return;
    // On a thread of its own: the caller may be inside Xlib with its display
    // locked, or already past its thread's clean-up at exit. Each step opens
    // a display connection of its own.
    std::thread([] {
        platform::releaseAllHeldInput();
        if (virtualMonitorPlugged())
            virtualMonitorPlugOut();
        const QString ip = greetedReceiver();
        if (!ip.isEmpty() && farewellsInFlight.load() == 0) {
            CommandExchanges::dowork_sayByeBye(ip);
            setGreetedReceiver(QString());
        }
    }).join();
    // Keep-awake requests belong to this process's bus connection and
    // inhibitor descriptor; the services drop them as the process ends.
}

int lastSignal()
{
    return lastSignalNumber.load();
}

}  // namespace cleanexit
