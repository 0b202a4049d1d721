/*
 * Copies screen frames from an X11 grabber into a shared buffer on a worker thread, and hands the
 * newest one to a reader through a second buffer, so the grabber can go on writing while the
 * reader uses its copy. One mutex serialises start and stop, the other guards the shared frame.
 * The worker never takes the first, which lets stopGrab() hold it while waiting for the thread.
 */
#include "legacy/desktop_grab.h"

#include "app/settings.h"
#include "platform/x11grabber.h"
#include "platform/x11screen.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

namespace {
constexpr int kWaitStepMs = 20;
constexpr int kWaitLimitMs = 2000;

QRect primaryScreen()
{
    platform::ScreenLayout layout;
    if (platform::currentScreenLayout(&layout) && layout.count > 0)
        return layout.primaryRect();
    return QRect();
}
}  // namespace

desktop_grab::desktop_grab(int fps, QSize bufferSize) : rate(fps < 1 ? 1 : fps)
{
    // Without a given size or a known screen both buffers start empty and grow with the first
    // frame. A 1920 x 1080 screen takes 8,294,400 bytes.
    if (!bufferSize.isValid())
        bufferSize = primaryScreen().size();
    if (bufferSize.isValid()) {
        shared.assign(size_t(bufferSize.width()) * bufferSize.height() * 4, 0);
        readBuffer.assign(shared.size(), 0);
    }
}

desktop_grab::~desktop_grab()
{
    stopGrab();
}

void desktop_grab::startGrab()
{
    QMutexLocker lock(&control);
    debugTrace("desktop_grab startGrab begin \n");
    // A worker whose loop ended by itself still counts as present; stopGrab() has to remove it
    // before another start.
    if (!worker) {
        stopRequest = false;
        loopEnded = false;
        worker = QThread::create([this] { doWork(); });
        worker->start(QThread::InheritPriority);
        for (int waited = 0; !running && !loopEnded && waited < kWaitLimitMs; waited += kWaitStepMs) {
            debugTrace("desktop_grab wait thread start");
            QThread::msleep(kWaitStepMs);
        }
    }
    debugTrace("desktop_grab startGrab over \n");
}

void desktop_grab::stopGrab()
{
    QMutexLocker lock(&control);
    debugTrace("desktop_grab stopGrab \n");
    if (worker) {
        stopRequest = true;
        // Wait for the thread to have ended, not for the flag: a loop that
        // ended by itself (no display) is never waited for in vain.
        worker->wait(kWaitLimitMs);
        // A QThread must not be deleted while it runs, so after a timed-out wait the pointer stays
        // for a later stopGrab().
        if (worker->isFinished()) {
            delete worker;
            worker = nullptr;
        }
        running = false;
    }
    debugTrace("desktop_grab stopGrab over  \n");
}

void desktop_grab::doWork()
{
    debugTrace("desktop_grab doWork begin \n");
    const int interval = 1000 / rate;
    const QRect area = primaryScreen();
    platform::X11ScreenGrabber grabber(area.isValid() ? area : QRect(0, 0, 0, 0));
    if (!grabber.isValid()) {
        debugTraceText(QStringLiteral("desktop_grab: no screen to grab: ") + grabber.errorText());
        loopEnded = true;
        return;
    }
    const bool cursor = drawCursor;
    running = true;
    QElapsedTimer clock;
    clock.start();
    // Makes the first frame due at once.
    qint64 last = -interval;
    while (running && !stopRequest) {
        const qint64 elapsed = clock.elapsed() - last;
        // Remainders of 10 ms or less are not slept. At 30 fps the interval is 33 ms: after 20 ms
        // the loop sleeps 13, after 25 ms it grabs straight away.
        if (elapsed < interval && interval - elapsed > 10)
            QThread::msleep(ulong(interval - elapsed));
        last = clock.elapsed();
        if (!grabber.grab(cursor))
            continue;
        const QSize size = grabber.area().size();
        const size_t bytes = size_t(size.width()) * size.height() * 4;
        // Locked only for the copy, so a reader never waits for the grab itself. An unread older
        // frame is overwritten.
        QMutexLocker lock(&frameLock);
        // The screen may have grown since the buffers were made: grow them
        // here, under the lock, so no copy ever runs past their end.
        if (shared.size() < bytes)
            shared.resize(bytes);
        std::memcpy(shared.data(), grabber.buffer(), bytes);
        frame = size;
        newFrame = true;
        ++grabbed;
    }
    stopRequest = false;
    loopEnded = true;
    debugTrace("desktop_grab doWork over \n");
}

const unsigned char* desktop_grab::readFrame()
{
    QMutexLocker lock(&frameLock);
    if (!newFrame)
        return nullptr;
    const size_t bytes = size_t(frame.width()) * frame.height() * 4;
    if (readBuffer.size() < bytes)
        readBuffer.resize(bytes);
    std::memcpy(readBuffer.data(), shared.data(), bytes);
    // Taken together with the pixels, so frameSize() describes the buffer handed out and not a
    // newer frame.
    readSize = frame;
    newFrame = false;
    return readBuffer.data();
}

QSize desktop_grab::frameSize() const
{
    QMutexLocker lock(&frameLock);
    return readSize;
}
