#include "capture/desktop_namager.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"
#include "app/settings.h"
#include "capture/IScreenGrabber.h"
#include "capture/desktop_dccapture.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/uacframes.h"
#include "capture/videoencoder.h"
#include "capture/videopacket.h"
#include "capture/videosend.h"
#include "platform/clock.h"
#include "platform/x11screen.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

// Once a duplication grabber failed before its first frame, every later
// screen grabber of the process is the plain one.
static std::atomic<bool> dxgiFailed{false};
static std::atomic<bool> dxgiKnownAvailable{false};

static int microsecondsSince(std::chrono::steady_clock::time_point t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count());
}

float videoBitrate(int cx, int cy, float perPixel)
{
    if (perPixel > 0)
        return static_cast<float>(cx) * perPixel * static_cast<float>(cy);
    if (static_cast<long long>(cx) * cy > 1296000)
        return 5767168.0f;
    return static_cast<float>(static_cast<int>(6.0f * static_cast<float>(cx) * static_cast<float>(cy)));
}

VideoSettings readVideoSettings(int cx, int cy)
{
    // Named relative to the working directory, beside the program.
    QSettings ini(QStringLiteral("Trelvo.ini"), QSettings::IniFormat);
    VideoSettings s;
    const float perPixel = ini.value(QStringLiteral("/Video/bitrate"), 0).toFloat();
    s.fps = ini.value(QStringLiteral("/Video/fps"), 0).toInt();
    if (s.fps <= 0)
        s.fps = 20;
    s.gopSize = ini.value(QStringLiteral("/Video/gop_size"), 0).toInt();
    if (s.gopSize <= 0) // one key frame per twelve hours; kept in range for large rates
        s.gopSize = static_cast<int>(std::min<long long>(static_cast<long long>(s.fps) * 43200, INT_MAX));
    s.keyintMin = ini.value(QStringLiteral("/Video/keyint_min"), 0).toInt();
    if (s.keyintMin <= 0)
        s.keyintMin = 17;
    s.qblur = ini.value(QStringLiteral("/Video/qblur"), 0).toFloat();
    if (s.qblur <= 0)
        s.qblur = 0.5f;
    s.qcompress = ini.value(QStringLiteral("/Video/qcompress"), 0).toFloat();
    if (s.qcompress <= 0)
        s.qcompress = 0.5f;
    s.rcMaxRateFactor = ini.value(QStringLiteral("/Video/rc_max_rate"), 0).toFloat();
    if (s.rcMaxRateFactor <= 0)
        s.rcMaxRateFactor = 1.0f;
    s.rcBufferSizeFactor = ini.value(QStringLiteral("/Video/rc_buffer_size"), 0).toFloat();
    if (s.rcBufferSizeFactor <= 0)
        s.rcBufferSizeFactor = 2.0f;
    s.bitrate = videoBitrate(cx, cy, perPixel);
    clampVideoSettings(&s);
    return s;
}

void clampVideoSettings(VideoSettings* s)
{
    // Values the encoder takes: the rates become int bit/s, the rate-control
    // factors multiply the bit rate, the quantiser blends are fractions.
    auto clampValue = [](const char* name, float* v, float low, float high, float fallback) {
        const float was = *v;
        if (std::isnan(*v))
            *v = fallback;
        else
            *v = std::min(std::max(*v, low), high);
        if (*v != was) {
            QLOG_INFO() << "video setting" << name << "of" << was << "is out of range; using" << *v;
        }
    };
    clampValue("bitrate", &s->bitrate, float(kMinVideoBitrate), float(kMaxVideoBitrate), 5767168.0f);
    clampValue("rc_max_rate", &s->rcMaxRateFactor, 0.1f, 10.0f, 1.0f);
    clampValue("rc_buffer_size", &s->rcBufferSizeFactor, 0.1f, 10.0f, 2.0f);
    clampValue("qblur", &s->qblur, 0.0f, 99.0f, 0.5f);
    clampValue("qcompress", &s->qcompress, 0.0f, 1.0f, 0.5f);
}

desktop_namager::desktop_namager(const QString& peer, bool windowMode_, NativeWindow window_)
    : peerAddress(new QString(peer)), port(PORT_VIDEO), window(window_), windowMode(windowMode_)
{
    platform::ScreenLayout layout;
    platform::currentScreenLayout(&layout);
    const int cx = layout.primaryRect().width();
    const int cy = layout.primaryRect().height();
    video = readVideoSettings(cx, cy);
    openEncoder(cx, cy);
    fpsText = new QString;
    fpsText->reserve(kFpsTextCapacity);
    uacVisibleMemory.setNativeKey(uacVisibleKey());
    uacFrameMemory.setNativeKey(uacFrameKey());
    uacVisiblePath = QFile::encodeName(uacVisibleKey());
    uacFramePath = QFile::encodeName(uacFrameKey());
}

desktop_namager::~desktop_namager()
{
    // The session stops the loop first; this is only the safety net.
    if (working.load())
        stopMirror();
    retireThread();
    ScreenCaptureUninit();
    delete peerAddress;
    closeVideoEncoder(encoder);
    // fpsText stays: the session handed its address to other threads.
}

void desktop_namager::openEncoder(int w, int h)
{
    VideoEncoderParams p;
    p.sourceWidth = w;
    p.sourceHeight = h;
    p.requestedWidth = w;
    p.requestedHeight = h;
    p.bitRate = static_cast<int>(video.bitrate);
    p.fps = video.fps;
    p.gopSize = video.gopSize;
    p.keyintMin = video.keyintMin;
    p.qblur = video.qblur;
    p.qcompress = video.qcompress;
    p.maxRateFactor = video.rcMaxRateFactor;
    p.bufferSizeFactor = video.rcBufferSizeFactor;
    encoder = openVideoEncoder(p);
}

// The worker thread of the previous run has nothing left to do: free it.
void desktop_namager::retireThread()
{
    if (!thread)
        return;
    thread->quit();
    if (thread->wait(kStopLimitMs)) {
        delete thread;
    } else {
        QLOG_ERROR() << "desktop_namager: worker thread did not end; left behind";
    }
    thread = nullptr;
}

void desktop_namager::startMirror()
{
    QMutexLocker lock(&mutex);
    if (working.load()) {
        QLOG_DEBUG() << "desktop_namager::startMirror: already running";
        return;
    }
    retireThread();
    ownerThread = QThread::currentThread();
    thread = new QThread;
    moveToThread(thread);
    connect(thread, SIGNAL(started()), this, SLOT(doWork()));
    sendConfig.store(1);
    stopRequest.store(0);
    const int runsBefore = runs.load();
    thread->start(QThread::InheritPriority);
    // Wait for the loop to have begun, not for it to be running: a loop that
    // failed to connect may already be over.
    for (int waited = 0; runs.load() == runsBefore; waited += 20) {
        if (waited >= kStartLimitMs) {
            QLOG_ERROR() << "desktop_namager::startMirror: worker did not start within" << kStartLimitMs << "ms";
            break;
        }
        QThread::msleep(20);
    }
}

void desktop_namager::stopMirror()
{
    QMutexLocker lock(&mutex);
    if (!working.load())
        return;
    stopRequest.store(1);
    for (int waited = 0; working.load(); waited += 20) {
        if (waited >= kStopLimitMs) {
            QLOG_ERROR() << "desktop_namager::stopMirror: loop did not end within" << kStopLimitMs << "ms";
            return;
        }
        QThread::msleep(20);
    }
}

void desktop_namager::pauseMirror()
{
    paused.store(true);
}

void desktop_namager::resumeMirror()
{
    paused.store(false);
}

bool desktop_namager::isMirrorPaused() const
{
    return paused.load();
}

void desktop_namager::setDrawCursor(bool enabled)
{
    drawCursorEnabled.store(enabled);
}

bool desktop_namager::dxgiAvailable()
{
    if (dxgiKnownAvailable.load())
        return true;
    const CaptureBackends& b = captureBackends();
    const bool ok = b.duplicationAvailable && b.createDuplicationGrabber && b.duplicationAvailable();
    if (ok)
        dxgiKnownAvailable.store(true);
    return ok;
}

static int captureModeOf(const platform::ScreenLayout& layout)
{
    // More than one monitor first: on a single one the setting is not read at all.
    const bool several = layout.virtualDesktop.width() != layout.primaryRect().width();
    return several && readExtendScreenEnable() ? 0 : 1;
}

int desktop_namager::currentCaptureMode()
{
    if (windowMode)
        return 2;
    platform::ScreenLayout layout;
    platform::currentScreenLayout(&layout);
    return captureModeOf(layout);
}

bool desktop_namager::captureSize(int* w, int* h)
{
    *w = *h = 0;
    if (windowMode) {
        const auto rectOf = captureBackends().windowRect;
        if (!rectOf) {
            if (!missingBackendLogged) {
                QLOG_ERROR() << "desktop_namager: window capture is not available";
            }
            missingBackendLogged = true;
            return false;
        }
        const QRect r = rectOf(window);
        // A window larger than any screen is not captured until it shrinks.
        if (r.width() > kMaxWindowSide || r.height() > kMaxWindowSide)
            return false;
        *w = r.width();
        *h = r.height();
        return *w > 0 && *h > 0;
    }
    platform::ScreenLayout layout;
    platform::currentScreenLayout(&layout);
    const QRect r = captureModeOf(layout) == 0 ? layout.extendedRect() : layout.primaryRect();
    *w = r.width();
    *h = r.height();
    return *w > 0 && *h > 0;
}

int desktop_namager::captureWidth()
{
    int w, h;
    captureSize(&w, &h);
    return w;
}

int desktop_namager::captureHeight()
{
    int w, h;
    captureSize(&w, &h);
    return h;
}

void desktop_namager::ScreenCaptureInit()
{
    captureMode = currentCaptureMode();
    grabberIsDuplication = false;
    if (windowMode) {
        QLOG_DEBUG() << "Create PW capture...";
        const auto create = captureBackends().createWindowGrabber;
        grabber = create ? create(window) : nullptr;
        captureMode = 2;
    } else if (!dxgiAvailable() || dxgiFailed.load() || !captureBackends().createDuplicationGrabber) {
        QLOG_DEBUG() << "Create DC capture...";
        grabber = new desktop_dccapture(captureMode == 1);
    } else {
        QLOG_DEBUG() << "Create DXGI capture...";
        grabber = captureBackends().createDuplicationGrabber(captureMode);
        grabberIsDuplication = grabber != nullptr;
    }
    if (grabber)
        grabber->setDrawCursor(drawCursorEnabled.load());
    QLOG_DEBUG() << "desktop_namager::ScreenCaptureInit";
}

void desktop_namager::ScreenCaptureUninit()
{
    if (!grabber)
        return;
    delete grabber;
    grabber = nullptr;
    QLOG_DEBUG() << "desktop_namager::ScreenCaptureUninit";
}

// The frame a companion process publishes while the secure desktop shows.
// *applies tells whether the secure desktop is shown (then no normal grab is
// made); the result is null when its frame is missing or of another size.
const unsigned char* desktop_namager::secureDesktopFrame(int w, int h, bool* applies)
{
    *applies = false;
    // No key file, no publisher: skip the attach and its error texts.
    if (::access(uacVisiblePath.constData(), F_OK) != 0)
        return nullptr;
    // Segments with native keys have no lock in Qt; a frame torn by a
    // concurrent write shows for one frame at most.
    if (!uacVisibleMemory.attach(QSharedMemory::ReadWrite))
        return nullptr;
    int visible = 0;
    if (uacVisibleMemory.size() >= static_cast<int>(sizeof visible))
        memcpy(&visible, uacVisibleMemory.constData(), sizeof visible);
    uacVisibleMemory.detach();
    if (visible != 1)
        return nullptr;

    *applies = true;
    if (::access(uacFramePath.constData(), F_OK) != 0 || !uacFrameMemory.attach(QSharedMemory::ReadWrite))
        return nullptr;
    const unsigned char* frame = nullptr;
    const long long expected = static_cast<long long>(w) * h * 4;
    int count = 0;
    if (uacFrameMemory.size() >= static_cast<int>(sizeof count))
        memcpy(&count, uacFrameMemory.constData(), sizeof count);
    // The count comes from another process: it must match the capture size
    // and fit inside the segment.
    if (grabber && count == expected && grabber->bufferSize() == count
        && uacFrameMemory.size() - static_cast<int>(sizeof count) >= count) {
        memcpy(grabber->frameBuffer(), static_cast<const char*>(uacFrameMemory.constData()) + sizeof count, count);
        frame = grabber->frameBuffer();
    }
    uacFrameMemory.detach();
    return frame;
}

// Hands bytes to the kernel directly: a write through QTcpSocket that the
// kernel cannot take at once makes Qt register a write notifier, which
// allocates. Waits until all is taken or a stop is requested, looking at the
// stop request every 100 ms. False when the connection is gone; the socket
// is then closed, so the next packet finds it unconnected.
bool desktop_namager::writePacket(const unsigned char* header, const char* data, int length)
{
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (sendVideoPacketTo(fd, header, kVideoPacketHeaderSize, data, length, videoSendPieceBytes(), true, stopRequest)
        == VideoSendResult::Failed) {
        socket->abort();
        return false;
    }
    return true;
}

int desktop_namager::sendPacket(const char* data, int length, int type, int wait)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    unsigned char header[kVideoPacketHeaderSize];
    writeVideoPacketHeader(header, static_cast<uint32_t>(length), static_cast<uint16_t>(type), platform::tickCount());
    // The payload in pieces of at most 16 KB, each handed over only when
    // little waits unsent in the kernel (see configureVideoSocket):
    // a slow network slows this loop down instead of building a queue of old
    // frames, while the bytes in flight are not capped.
    writePacket(header, data, length); // a failure shows as a closed socket at the next packet
    (void)wait; // every packet is waited for; callers all pass 1
    return 0;
}

// Sends one encoded frame, after the parameter sets when they are due. The
// parameter sets are never taken as delivered until the frame that follows
// them went out too: that frame is a key frame, and with key frames twelve
// hours apart a receiver without it would stay broken.
bool desktop_namager::sendEncoded(const unsigned char* data, int n)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!sendConfig.load())
        return sendPacket(bytes, n, VIDEO_PACKET_FRAME, 1) >= 0;

    if (sendPacket(reinterpret_cast<const char*>(encoder->parameterSets), encoder->parameterSetsSize,
                   VIDEO_PACKET_CONFIG, 1) < 0)
        return false;
    const int k = findStartCode(data, n);
    if (k < 0) {
        requestVideoKeyFrame(encoder);
        return true;
    }
    if (sendPacket(bytes + k, n - k, VIDEO_PACKET_FRAME, 1) < 0)
        return false;
    sendConfig.store(0);
    return true;
}

void desktop_namager::updateStats(int bytes, int captureMs, int encodeMs)
{
    byteCount += bytes;
    frameCount += 1;
    const uint32_t now = platform::tickCount();
    if (now - lastReport > 1000) {
        // Rewritten in place: the capture thread takes nothing from the heap.
        char line[kFpsTextCapacity];
        const int n = snprintf(line, sizeof line, "%d FPS %d KB/S %d/%d ms", frameCount, byteCount / 1024, captureMs,
                               encodeMs);
        QMutexLocker lock(&statsMutex);
        fpsText->truncate(0);
        fpsText->append(QLatin1String(line, std::max(0, std::min(n, int(sizeof line) - 1))));
        byteCount = 0;
        frameCount = 0;
        lastReport = platform::tickCount();
    }
}

QString desktop_namager::fpsTextCopy() const
{
    QMutexLocker lock(&statsMutex);
    return *fpsText;
}

void desktop_namager::doWork()
{
    platform::installThreadReserveStack();
    working.store(1);
    runs.fetch_add(1);
    isConnectSuccess.store(false);

    socket = new QTcpSocket;
    socket->connectToHost(QHostAddress(*peerAddress), port, QIODevice::ReadWrite);
    // Exact to the nanosecond: a whole-millisecond interval would make 60
    // frames a second into 62.5.
    const std::chrono::nanoseconds interval(1000000000LL / video.fps);
    lastReport = platform::tickCount();

    if (!socket->waitForConnected(3000)) {
        QLOG_DEBUG() << "desktop_namager: video connection failed:" << socket->errorString();
        status.store(STATUS_ERROR_CONNECT_H264);
        QThread::msleep(40);
    } else {
        if (!configureVideoSocket(static_cast<int>(socket->socketDescriptor()))) {
            QLOG_DEBUG() << "desktop_namager: video socket options refused:" << strerror(errno);
        }
        ScreenCaptureInit();
        // Frames start on a running deadline, one interval after the one
        // before: a sleep that ends late, or a clock read just before its
        // millisecond turns, does not push every later frame back, so the
        // configured rate is kept. A round more than an interval late starts
        // the count afresh instead of racing to catch up.
        std::chrono::steady_clock::time_point deadline;
        bool firstRound = true;
        bool planesBehind = true; // the encoder's picture is not the grabber's last frame
        QRect changedArea;
        int captureMs = 0;
        bool retrying = false;
        bool encoderFailed = false;
        uint32_t encoderFailedAt = 0;
        bool lastFrameSmall = false;
        bool lastFrameEarly = false;
        bool stillSettled = false;
        for (;;) {
            if (stopRequest.load()) {
                ScreenCaptureUninit();
                break;
            }
            // After a frame that changed little (a spinner, a caret), a large
            // change (a new slide, a window) is grabbed when it comes instead
            // of an interval after the small one, and the intervals count
            // from there. Never twice running, so the rate stays near the
            // configured one.
            bool early = false;
            if (!firstRound) {
                if (grabber && lastFrameSmall && !lastFrameEarly)
                    early = grabber->sleepUntil(deadline, kLargeChange);
                else
                    std::this_thread::sleep_until(deadline);
            }
            lastFrameEarly = early;

            int w, h;
            captureSize(&w, &h);
            if (w == 0 || h == 0) {
                if (!retrying) { // logged once per stretch, not every 50 ms
                    QLOG_DEBUG() << "retry width " << w << " height " << h;
                }
                retrying = true;
                QThread::msleep(50);
                continue;
            }
            retrying = false;

            if (!encoder || w != encoder->sourceWidth || h != encoder->sourceHeight) {
                if (windowMode && captureBackends().windowMinimized && captureBackends().windowMinimized(window)
                    && !paused.load()) {
                    paused.store(true);
                    windowMinimized.store(true);
                }
                reinitEncoder = true;
            }
            // Minimising does not change a window's size here: the turn to
            // minimised pauses the cast, once per minimise.
            if (windowMode && captureBackends().windowMinimized) {
                const bool minimizedNow = captureBackends().windowMinimized(window);
                if (minimizedNow && !wasMinimized && !paused.load()) {
                    paused.store(true);
                    windowMinimized.store(true);
                }
                wasMinimized = minimizedNow;
            }
            const int mode = currentCaptureMode();
            if (mode != captureMode) {
                captureMode = mode;
                reinitEncoder = true;
            }
            if (reinitEncoder && (!encoderFailed || platform::tickCount() - encoderFailedAt >= 1000)) {
                closeVideoEncoder(encoder);
                encoder = nullptr;
                ScreenCaptureUninit();
                ScreenCaptureInit();
                openEncoder(w, h);
                sendConfig.store(1);
                reinitEncoder = false;
                // Without an encoder, try again in a second rather than every frame.
                encoderFailed = encoder == nullptr;
                encoderFailedAt = platform::tickCount();
            }

            const uint32_t captureStart = platform::tickCount();
            const auto preciseStart = std::chrono::steady_clock::now();
            if (firstRound || early || preciseStart - deadline > interval)
                deadline = preciseStart + interval;
            else
                deadline += interval;
            firstRound = false;
            bool secure = false;
            const unsigned char* frame = secureDesktopFrame(w, h, &secure);
            int grabUs = 0;
            auto inHand = preciseStart;
            // The encoder's picture holds the last frame encoded; only when
            // that was the grabber's last frame too does what the grabber
            // changed since say what to convert.
            const bool planesFollowGrabber = !planesBehind && !secure;
            planesBehind = true;
            bool changeKnown = false;
            if (!secure && grabber) {
                const uint32_t t0 = platform::tickCount();
                grabber->setDrawCursor(drawCursorEnabled.load());
                frame = grabber->capture();
                changeKnown = frame && grabber->changedArea(&changedArea);
                captureMs = static_cast<int>(platform::tickCount() - t0);
                grabUs = microsecondsSince(preciseStart);
                inHand = std::chrono::steady_clock::now();
            }
            if (!frame) {
                // A duplication grabber that never got a frame: the plain
                // grabber from now on.
                if (grabber && grabber->bufferSize() == 0 && grabberIsDuplication) {
                    dxgiFailed.store(true);
                    reinitEncoder = true;
                } else if ((!grabber || grabber->bufferSize() == 0)
                           && platform::tickCount() - grabberRetryAt >= 1000) {
                    // A grabber that could not start (display busy, window
                    // not renderable yet) is made again, once a second.
                    grabberRetryAt = platform::tickCount();
                    ScreenCaptureUninit();
                    ScreenCaptureInit();
                }
                continue;
            }
            if (stopRequest.load()) {
                ScreenCaptureUninit();
                break;
            }
            if (grabber->bufferSize() != w * h * 4) {
                const auto minimized = captureBackends().windowMinimized;
                if (!(windowMode && minimized && minimized(window))) {
                    QLOG_DEBUG() << "Screen resolution changed";
                }
                continue;
            }
            if (paused.load() || !encoder)
                continue;
            // After the parameter sets the receiver needs a key frame, also
            // when a stopped cast is started again with the same encoder.
            if (sendConfig.load())
                requestVideoKeyFrame(encoder);
            int n = kVideoOutputCapacity;
            // A settled picture is repeated less often, but the frame after
            // it is budgeted as after the repeats of one being refined: more
            // bits at once would only make it slower to code and to send.
            if (stillSettled)
                capNextVideoFrameSlots(encoder, std::max(1, DuplicationManager::kWaitMs * video.fps / 1000));
            // The capture time, so that a frame after a still stretch gets
            // the bits of the whole stretch.
            encodeVideoFrame(encoder, frame, encoder->outputBuffer, &n,
                             std::chrono::duration_cast<std::chrono::microseconds>(inHand.time_since_epoch()).count(),
                             planesFollowGrabber && changeKnown ? &changedArea : nullptr);
            planesBehind = secure;
            const int encodeMs = static_cast<int>(platform::tickCount() - captureStart) - captureMs;
            if (n == 0)
                continue;
            const auto sendStart = std::chrono::steady_clock::now();
            if (!sendEncoded(encoder->outputBuffer, n)) {
                status.store(STATUS_ERROR_STREAM_H264);
                ScreenCaptureUninit();
                break;
            }
            isConnectSuccess.store(true);
            framesSent.fetch_add(1);
            lastFrameSmall = changeKnown
                && static_cast<double>(changedArea.width()) * changedArea.height()
                    < kLargeChange * static_cast<double>(w) * h;
            // A repeat of a still screen starts no frame interval: a change
            // right after it is grabbed at once, not an interval later.
            if (changeKnown && changedArea.isEmpty()) {
                deadline = std::chrono::steady_clock::now();
                // A repeat that came out as nearly nothing: the picture is
                // as good as the encoder makes it.
                if (n <= kSettledFrameBytes) {
                    grabber->setStillSettled(true);
                    stillSettled = true;
                }
            } else {
                stillSettled = false;
            }
            updateStats(n, captureMs, encodeMs);
            if (frameProbe) {
                const FrameTimings t{grabUs, encoder->lastConvertUs, encoder->lastEncodeUs,
                                     microsecondsSince(sendStart), microsecondsSince(preciseStart), n,
                                     microsecondsSince(inHand)};
                frameProbe(frameProbeContext, t);
            }
        }
    }

    delete socket;
    socket = nullptr;
    // Back to the owner before the flags say "done", so that it may start
    // or delete the object as soon as stopMirror returns.
    QThread* self = QThread::currentThread();
    if (ownerThread)
        moveToThread(ownerThread);
    disconnect(self, SIGNAL(started()), this, SLOT(doWork()));
    self->quit();
    stopRequest.store(0);
    working.store(0);
}
