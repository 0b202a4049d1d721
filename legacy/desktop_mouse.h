#pragma once
// Mouse-position sender of the older window. Nothing in the running program
// creates one; the session and reverse control only call it when a pointer
// to one is set.
#include <QMutex>
#include <QObject>
#include <atomic>

class desktop_mouse : public QObject {
    Q_OBJECT
public:
    explicit desktop_mouse(QObject* parent = nullptr);

    // Asks a running loop to stop and waits (20 ms steps, at most 2 s) until
    // it has acknowledged.
    void stopSendMouse();
    void pauseSendMouse(bool paused);
    bool isPaused() const { return pause.load(); }

protected:
    // For the loop: whether to stop, and the acknowledgement.
    bool stopRequested() const { return stopRequest.load(); }
    void acknowledgeStop() { stopRequest = false; }
    void setLoopRunning(bool on) { loopRunning = on; }

private:
    QMutex mutex;
    std::atomic<bool> loopRunning{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> pause{false};
};
