#pragma once
// Grabs the primary screen at a fixed frame rate on a thread of its own and
// keeps the newest frame for another thread to take. Nothing in the running
// program creates one.
#include <QMutex>
#include <QObject>
#include <QSize>
#include <atomic>
#include <vector>

class QThread;

class desktop_grab : public QObject {
    Q_OBJECT
public:
    // fps is at least 1. The buffers are sized for the primary screen now;
    // a test may give another size to stand for a screen that grew later.
    explicit desktop_grab(int fps, QSize bufferSize = QSize());
    ~desktop_grab() override;

    // Starts the loop and returns once it runs (or could not start), within 2 s.
    void startGrab();
    // Ends the loop and returns once it has ended, within 2 s.
    void stopGrab();
    // Takes effect at the next start.
    void setDrawCursor(bool on) { drawCursor = on; }
    // The newest frame (BGRX, rows top-down) copied into the read buffer, or
    // null when no frame came since the last call. The pointer stays valid
    // until the next call; frameSize() tells its size.
    const unsigned char* readFrame();
    QSize frameSize() const;
    int intervalMs() const { return 1000 / rate; }
    bool isRunning() const { return running.load(); }
    int framesGrabbed() const { return grabbed.load(); }

public slots:
    void doWork();

private:
    QThread* worker = nullptr;
    QMutex control;
    mutable QMutex frameLock;
    std::vector<unsigned char> shared;  // guarded by frameLock
    std::vector<unsigned char> readBuffer;
    QSize frame;                        // guarded by frameLock
    QSize readSize;
    bool newFrame = false;              // guarded by frameLock
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> loopEnded{false};
    std::atomic<bool> drawCursor{false};
    std::atomic<int> grabbed{0};
    int rate;
};
