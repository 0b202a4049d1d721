#pragma once
// The video half of a cast: on a thread of its own it connects to the
// receiver's video port, then grabs, encodes and sends one frame per frame
// interval until told to stop or the connection fails.
//
// Nothing is reported by signal: the session polls status,
// isConnectSuccess, windowMinimized and the statistics text.
#include "capture/capturebackends.h"

#include <QMutex>
#include <QObject>
#include <QSharedMemory>
#include <QString>

#include <atomic>
#include <cstdint>

class IScreenGrabber;
class QTcpSocket;
class QThread;
struct VideoEncoder;

// The video rate settings a capture worker runs with.
struct VideoSettings {
    int fps;
    int gopSize;
    int keyintMin;
    float qblur;
    float qcompress;
    float rcMaxRateFactor;
    float rcBufferSizeFactor;
    float bitrate;
};

// "Trelvo.ini" in the working directory ("/Video/..."); missing or
// non-positive values take the defaults. cx, cy: the primary screen.
VideoSettings readVideoSettings(int cx, int cy);
// Brings every value into the range the encoder takes (the bit rate into
// kMinVideoBitrate..kMaxVideoBitrate, so that it and the rate-control sizes
// fit an int), and logs each value it changes.
void clampVideoSettings(VideoSettings* s);
constexpr int kMinVideoBitrate = 100000;
constexpr int kMaxVideoBitrate = 200000000;
// The bit rate rule: perPixel > 0 gives cx * perPixel * cy; otherwise
// 5767168 above 1296000 pixels, else 6 bit/s per pixel.
float videoBitrate(int cx, int cy, float perPixel);

// Where the time of one sent frame went, in microseconds (for the benchmark).
struct FrameTimings {
    int grabUs;
    int convertUs;
    int encodeUs;
    int sendUs;
    int totalUs;      // from the start of the grab to the last byte handed to the socket
    int bytes;
    int inHandUs;     // from the grab's return (a waiting grabber has seen a change) to the last byte
};
using FrameProbe = void (*)(void* context, const FrameTimings& timings);

class desktop_namager : public QObject {
    Q_OBJECT
public:
    // The worker's own status codes, shared with the session.
    enum : int {
        STATUS_ERROR_STREAM_H264 = 259,   // a packet found the connection closed
        STATUS_ERROR_CONNECT_H264 = 260,  // the video port could not be reached
    };

    desktop_namager(const QString& peer, bool windowMode, NativeWindow window);
    ~desktop_namager() override;

    // Starts the worker thread; returns once the loop runs.
    void startMirror();
    // Returns once the loop has ended (at once when it ended by itself).
    void stopMirror();
    void pauseMirror();
    void resumeMirror();
    bool isMirrorPaused() const;
    void setDrawCursor(bool enabled);

    int captureWidth();
    int captureHeight();
    // The capture mode rule: 2 window, 0 extended screen, 1 primary screen.
    int currentCaptureMode();

    int sendPacket(const char* data, int length, int type, int wait);
    void updateStats(int bytes, int captureMs, int encodeMs);
    // A consistent copy of *fpsText, for readers on other threads.
    QString fpsTextCopy() const;

    // Called on the worker thread after every frame sent; set before startMirror.
    void setFrameProbe(FrameProbe probe, void* context)
    {
        frameProbe = probe;
        frameProbeContext = context;
    }

    static bool dxgiAvailable();
    void ScreenCaptureInit();
    void ScreenCaptureUninit();

    // Polled by the session.
    std::atomic<int> status{0};
    std::atomic<bool> isConnectSuccess{false};
    // Frames the receiver has taken so far; the session watches it move.
    std::atomic<uint32_t> framesSent{0};
    // Rewritten about once a second under the statistics lock (fpsTextCopy).
    QString* fpsText;
    static constexpr int kFpsTextCapacity = 64;
    // A change spanning this part of the frame counts as large (see the
    // capture loop: it need not wait out the frame interval).
    static constexpr double kLargeChange = 1.0 / 8;
    // A repeated still picture coded in this many bytes or fewer added
    // nothing to it (a frame of skipped blocks).
    static constexpr int kSettledFrameBytes = 256;
    std::atomic<bool> windowMinimized{false};

    // The settings read at construction, fixed for the object's life.
    const VideoSettings& settings() const { return video; }
    uint16_t videoPort() const { return port; }
    // Longest startMirror and stopMirror wait for the worker.
    static constexpr int kStartLimitMs = 5000;
    static constexpr int kStopLimitMs = 10000;

signals:
    void notifyStatus(int status);

public slots:
    void doWork();

private:
    bool captureSize(int* w, int* h);
    const unsigned char* secureDesktopFrame(int w, int h, bool* applies);
    void openEncoder(int w, int h);
    bool sendEncoded(const unsigned char* data, int n);
    bool writePacket(const unsigned char* header, const char* data, int length);
    void retireThread();

    QMutex mutex;
    IScreenGrabber* grabber = nullptr;
    VideoEncoder* encoder = nullptr;
    QString* peerAddress;
    QThread* thread = nullptr;
    QThread* ownerThread = nullptr;
    QTcpSocket* socket = nullptr;
    uint16_t port;
    std::atomic<int> sendConfig{1};
    std::atomic<int> working{0};
    std::atomic<int> stopRequest{0};
    std::atomic<int> runs{0};          // doWork entries, for startMirror's wait
    int frameCount = 0;
    int byteCount = 0;
    uint32_t lastReport = 0;
    VideoSettings video;
    std::atomic<bool> drawCursorEnabled{false};
    bool reinitEncoder = false;
    bool grabberIsDuplication = false;
    QSharedMemory uacVisibleMemory;
    QSharedMemory uacFrameMemory;
    QByteArray uacVisiblePath;
    QByteArray uacFramePath;
    std::atomic<bool> paused{false};
    int captureMode = 1;
    NativeWindow window;
    bool windowMode;
    bool missingBackendLogged = false;
    bool wasMinimized = false;       // window mode: minimised in the last round
    uint32_t grabberRetryAt = 0;     // last re-creation of a grabber without a buffer
    mutable QMutex statsMutex;
    FrameProbe frameProbe = nullptr;
    void* frameProbeContext = nullptr;
};
