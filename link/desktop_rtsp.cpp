/*
 * Runs one cast from connecting to the receiver until its workers are gone. startRTSP moves the
 * object to a new thread, where doWork connects, lets startSession set up the streams and workers,
 * polls them in a loop, and finally tears everything down through stopMirror. Other threads
 * influence a session through the stopRequest flag and, under sendersMutex, through pause and
 * resume. The object must be back on its owner's thread before running drops to 0, because
 * stopRTSP waits for exactly that.
 */
#include "link/desktop_rtsp.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"
#include "app/settings.h"
#include "capture/desktop_audio.h"
#include "capture/desktop_namager.h"
#include "capture/virtualmonitor.h"
#include "legacy/desktop_mouse.h"
#include "link/pointercontrl.h"
#include "platform/clock.h"
#include "platform/keepawake.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace {
bool defaultWindowExists(NativeWindow window)
{
    const auto rect = captureBackends().windowRect;
    // Without a window backend nothing can tell; the video sender copes.
    return rect ? !rect(window).isEmpty() : true;
}
}  // namespace

// The QObject has no parent because Qt refuses to move an object with a parent to another thread,
// which startRTSP needs to do.
desktop_rtsp::desktop_rtsp(const char* hostText, bool mode, NativeWindow window)
    : QObject(nullptr),
      desktop_rtsp_protocol(hostText ? QString::fromLatin1(hostText) : QString()),
      windowExists(defaultWindowExists),
      appWindow(window),
      appMode(mode)
{
}

desktop_rtsp::desktop_rtsp(const char* hostText) : desktop_rtsp(hostText, false, 0) {}

// Call stopRTSP before destroying an active session: quit only ends the thread's event loop and
// does not interrupt the loop in doWork, so wait would last as long as the cast.
desktop_rtsp::~desktop_rtsp()
{
    if (workerThread) {
        workerThread->quit();
        workerThread->wait();
        delete workerThread;
    }
}

void desktop_rtsp::startRTSP()
{
    QMutexLocker lock(&startStopMutex);
    // Remembered so that doWork can move the object back here at its end.
    ownerThread = QThread::currentThread();
    workerThread = new QThread;
    // The move comes before the thread starts, so that the started signal runs doWork on the
    // worker thread and not on the caller's.
    moveToThread(workerThread);
    connect(workerThread, SIGNAL(started()), this, SLOT(doWork()));
    stopRequest.store(0);
    workerThread->start(QThread::InheritPriority);
    // Testing running alone could miss a very short session that sets it to 1 and back to 0
    // between two polls; the finished thread then ends the wait.
    while (running.load() == 0 && !workerThread->isFinished())
        QThread::msleep(kPassMs);
}

void desktop_rtsp::stopRTSP()
{
    QMutexLocker lock(&startStopMutex);
    if (running.load() != 0) {
        stopRequest.store(1);
        // Wait for the end itself, not for the request to be taken back: a
        // session that was ending on its own never clears it.
        while (running.load() != 0)
            QThread::msleep(kPassMs);
    }
}

// False also when no video sender exists, before the session is set up or after it has ended.
bool desktop_rtsp::isMirrorPaused()
{
    QMutexLocker lock(&sendersMutex);
    return videoSender ? videoSender->isMirrorPaused() : false;
}

// Acts only on senders that exist at this moment; a pause asked for earlier is not remembered and
// applied to them later.
void desktop_rtsp::pauseMirror()
{
    QMutexLocker lock(&sendersMutex);
    if (videoSender)
        videoSender->pauseMirror();
    if (audioSender)
        audioSender->pauseSound();
}

void desktop_rtsp::resumeMirror()
{
    QMutexLocker lock(&sendersMutex);
    if (videoSender)
        videoSender->resumeMirror();
    if (audioSender)
        audioSender->resumeSound();
}

// Passes a code from the video sender on as the session's own signal, so that listeners connect
// only to the session.
void desktop_rtsp::finished(int status)
{
    emit notifyStatus(status);
}

void desktop_rtsp::doWork()
{
    platform::installThreadReserveStack();
    bool firstFrameReported = false;
    // Releases startRTSP from its wait; from here until the last line of this method stopRTSP has
    // something to wait for.
    running.store(1);
    aspectRatio = readAspectRatio();
    platform::KeepAwake keepAwake;
    if (!keepAwake.acquire(QStringLiteral("Casting the screen"))) {
        QLOG_DEBUG() << "keep-awake request not available";
    }

    socket = new QTcpSocket;
    QHostAddress address;
    // setAddress accepts only a literal IP address and looks up no names, so a host name ends in
    // the connect error below.
    const bool validAddress = address.setAddress(host);
    if (validAddress)
        socket->connectToHost(address, quint16(port), QIODevice::ReadWrite);
    if (!validAddress || !socket->waitForConnected(kConnectTimeoutMs)) {
        QThread::msleep(40);
        emit notifyStatus(STATUS_ERROR_CONNECT_RTSP);
    } else {
        startSession();
        missedHeartbeats = 0;
        uint32_t lastHeartbeat = 0;
        uint32_t lastStats = 0;
        uint32_t framesSeen = 0;
        // Starting from the current tick gives the receiver the full stall time for its first
        // picture.
        uint32_t lastVideoProgress = platform::tickCount();
        // Nothing clears running before the end of this method, so the loop is left only through
        // one of its breaks.
        while (running.load() != 0) {
            if (stopRequest.load() != 0)
                break;
            // This thread alone changes the videoSender pointer, so it can read it without
            // sendersMutex; the lock is for the other threads that reach into the sender.
            const int videoStatus = videoSender->status.load();
            if (videoStatus != 0) {
                emit notifyStatus(videoStatus);
                break;
            }
            // A receiver that accepted the video connection but takes no
            // picture would leave the user "casting" for ever.
            const uint32_t frames = videoSender->framesSent.load();
            // A pause counts as progress, so the stall time starts afresh after resuming. With the
            // last progress at tick 5000, the cast ends at 15001 but not yet at 15000.
            if (frames != framesSeen || isMirrorPaused()) {
                framesSeen = frames;
                lastVideoProgress = platform::tickCount();
            } else if (uint32_t(platform::tickCount() - lastVideoProgress) > uint32_t(kVideoStallMs)) {
                QLOG_ERROR() << "the receiver took no picture for" << kVideoStallMs << "ms; the cast ends";
                emit castNotice(NOTICE_VIDEO_STALLED);
                emit notifyStatus(STATUS_ERROR_CONNECT_H264);
                break;
            }
            if (!firstFrameReported && videoSender->isConnectSuccess.load()) {
                emit notifyStatus(STATUS_CONNECTED);
                firstFrameReported = true;
            }
            QThread::msleep(kPassMs);
            if (readAspectRatio() != aspectRatio) {
                // Stored before sending, because sendAspectRatio writes the member into its
                // request.
                aspectRatio = readAspectRatio();
                sendAspectRatio(socket);
            }
            if (uint32_t(platform::tickCount() - lastHeartbeat) >= uint32_t(kHeartbeatIntervalMs)) {
                // The window is checked together with the heartbeat, so about once a second and
                // not on each 20 ms pass.
                if (appMode) {
                    if (!windowExists(appWindow)) {
                        QLOG_DEBUG() << "the application window is exit";
                        emit applicationWndExit();
                        break;
                    }
                    // exchange reads and clears the flag in one step, so one raised flag gives one
                    // signal.
                    if (videoSender->windowMinimized.exchange(false))
                        emit applicationWndMin();
                }
                if (sendOptionsHeartbeat(socket) < 0)
                    ++missedHeartbeats;
                else
                    missedHeartbeats = 0;
                lastHeartbeat = platform::tickCount();
            }
            if (socket->state() != QAbstractSocket::ConnectedState) {
                // Forces the branch after the loop that sends no TEARDOWN, since the connection it
                // would go out on is gone.
                missedHeartbeats = 4;
                emit notifyStatus(STATUS_ERROR_STREAM_H264);
                QLOG_INFO() << "Rtsp socket exit with socket state: " << socket->state();
                break;
            }
            if (uint32_t(platform::tickCount() - lastStats) > 1000u) {
                lastStats = platform::tickCount();
                emit notifyFPS(videoSender->fpsText);
            }
        }
        // A stop request, a closed window or a video stall with status 0 still leads to a
        // TEARDOWN, as long as fewer than four heartbeats in a row were missed.
        if (missedHeartbeats >= 4 || videoSender->status.load() > 0) {
            QLOG_INFO() << "Rtsp exit and begin reconnecting ";
            stopMirror();
        } else {
            QLOG_INFO() << "Rtsp send Teardown server ui...";
            sendTeardown(socket);
            stopMirror();
        }
    }

    keepAwake.release();
    delete socket;
    socket = nullptr;

    // Hand the object back to its owner and end this thread, so that the
    // owner may delete both once stopRTSP returns.
    QThread* self = QThread::currentThread();
    // Qt lets an object be moved only from the thread it currently lives in, so this has to happen
    // here and not in the owner.
    if (ownerThread)
        moveToThread(ownerThread);
    self->quit();
    stopRequest.store(0);
    // Must stay last: stopRTSP returns as soon as it sees 0 and relies on the steps above being
    // done.
    running.store(0);
}

void desktop_rtsp::startSession()
{
    sendVideoSetup(socket);
    auto* video = new desktop_namager(host, appMode, appWindow);
    video->startMirror();
    connect(video, SIGNAL(notifyStatus(int)), this, SLOT(finished(int)));
    {
        // Published only after startMirror, so pause and resume never reach a sender that is not
        // yet started.
        QMutexLocker lock(&sendersMutex);
        videoSender = video;
    }
    // Sets dataPort from the receiver's answer; without a port above 0 no audio sender is created.
    sendAudioSetup(socket);
    if (dataPort <= 0) {
        QLOG_ERROR() << "the receiver named no usable sound port; the cast goes on without sound";
        emit castNotice(NOTICE_NO_SOUND);
    }
    if (dataPort > 0 && startAudio) {
        auto* audio = new desktop_audio(host, dataPort);
        audio->startRecorder();
        QMutexLocker lock(&sendersMutex);
        audioSender = audio;
    }
    videoSender->setDrawCursor(true);
    // The order of the tests matters: takeOutOfReachNotice is asked only for a screen cast with
    // the extended screen switched on.
    if (!appMode && readExtendScreenEnable() != 0 && takeOutOfReachNotice())
        emit castNotice(NOTICE_EXTENDED_OUT_OF_REACH);
    if (startReverseControl) {
        reverseControl = new pointercontrl(host, appMode, appWindow);
        reverseControl->setMouseObject(nullptr);
    }
}

void desktop_rtsp::stopMirror()
{
    desktop_namager* video;
    desktop_audio* audio;
    {
        // The pointers are taken out under the lock and the senders stopped outside it. A pause
        // already under way finishes first, later ones find null, and the GUI thread is not held
        // up while the workers stop.
        QMutexLocker lock(&sendersMutex);
        video = videoSender;
        audio = audioSender;
        videoSender = nullptr;
        audioSender = nullptr;
    }
    if (video) {
        video->stopMirror();
        delete video;
    }
    if (audio) {
        audio->stopRecorder();
        delete audio;
    }
    if (reverseControl) {
        reverseControl->setMouseObject(nullptr);
        delete reverseControl;
        reverseControl = nullptr;
    }
    if (mouseSender) {
        mouseSender->stopSendMouse();
        delete mouseSender;
        mouseSender = nullptr;
    }
}
