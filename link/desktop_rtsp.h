#pragma once
// One cast. On a thread of its own the session connects to the receiver's
// port 51040, sends the video SETUP, starts the video sender, the audio
// sender (when the receiver names a data port) and reverse control, then
// loops every 20 ms: watches the video sender, sends a heartbeat about once
// a second, follows the aspect-ratio setting and, in window mode, watches
// the shared window. Status codes go to the main window by notifyStatus.
#include "capture/capturebackends.h"
#include "link/desktop_rtsp_protocol.h"

#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>

class QTcpSocket;
class QThread;
class desktop_audio;
class desktop_mouse;
class desktop_namager;
class pointercontrl;

// What a cast tells its user beside the status codes.
enum CastNotice {
    NOTICE_NO_SOUND = 1,       // the audio answer was unusable: the cast goes on without sound
    NOTICE_VIDEO_STALLED = 2,  // the receiver took no picture for kVideoStallMs: the cast ends
    NOTICE_EXTENDED_OUT_OF_REACH = 3,  // the extended screen is a monitor input cannot reach (once)
};

class desktop_rtsp : public QObject, public desktop_rtsp_protocol {
    Q_OBJECT
public:
    desktop_rtsp(const char* host, bool appMode, NativeWindow appWindow);
    explicit desktop_rtsp(const char* host);
    ~desktop_rtsp() override;

    void setUnusedFlag(bool flag) { unusedFlag = flag; }
    // Returns once the session thread runs.
    void startRTSP();
    // Returns once the session has ended (at once when it ended by itself).
    void stopRTSP();

    bool isMirrorPaused();
    void pauseMirror();
    void resumeMirror();

    bool isRunning() const { return running.load() != 0; }

    // Whether the shared window still exists; replaceable for tests.
    std::function<bool(NativeWindow)> windowExists;
    // Seams for tests: which workers a cast starts.
    bool startAudio = true;
    bool startReverseControl = true;

    static constexpr int kConnectTimeoutMs = 6000;
    static constexpr int kPassMs = 20;
    static constexpr int kHeartbeatIntervalMs = 1000;
    // A video port that takes nothing for this long ends the cast.
    static constexpr int kVideoStallMs = 10000;

signals:
    void notifyStatus(int status);
    void castNotice(int notice);
    void notifyFPS(QString* log);
    void applicationWndExit();
    void applicationWndMin();

public slots:
    void doWork();
    void finished(int status);

private:
    void startSession();
    void stopMirror();

    QTcpSocket* socket = nullptr;
    desktop_namager* videoSender = nullptr;
    desktop_audio* audioSender = nullptr;
    desktop_mouse* mouseSender = nullptr;  // no mouse sender exists in this program
    pointercontrl* reverseControl = nullptr;
    QThread* workerThread = nullptr;
    QThread* ownerThread = nullptr;
    QMutex startStopMutex;
    // Held by the session thread while it creates or removes the senders, and
    // by pause/resume on the GUI thread while they reach into them.
    QMutex sendersMutex;
    int port = PORT_SESSION;
    std::atomic<int> running{0};
    std::atomic<int> stopRequest{0};
    bool unusedFlag = true;
    NativeWindow appWindow = 0;
    bool appMode = false;
};
