#pragma once
// Tells a peer where the PC's cursor is: on a thread of its own, about every
// 30 ms, a 32-byte datagram to UDP port 51050 with the position scaled to a
// 1920 x 1080 space. Nothing in the running program creates one; the
// session and the reverse control only call it when a pointer to one is set.
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

// CursorDatagram, 32 bytes, little-endian:
//   0  u32 magic 0x2929
//   4  u32 visible (1 showing, 0 hidden)
//   8  i32 x in a space 1920 wide
//  12  i32 y in a space 1080 high
//  16  16 bytes zero
namespace CursorDatagram {
constexpr int kSize = 32;
constexpr quint32 kMagic = 0x2929;
QByteArray build(bool visible, qint32 x, qint32 y);
}  // namespace CursorDatagram

// One look at the cursor: position relative to the primary screen's top
// left corner, and that screen's size.
struct CursorSample {
    bool showing = false;
    int x = 0;
    int y = 0;
    int screenWidth = 0;
    int screenHeight = 0;
};

class desktop_mouse : public QObject {
    Q_OBJECT
public:
    explicit desktop_mouse(const QString& peerAddress = QString(), QObject* parent = nullptr);
    ~desktop_mouse() override;

    // Starts the loop and returns once it runs (at most 2 s of waiting).
    void startSendMouse();
    // Ends the loop and returns once it has ended, or after 2 s at most.
    void stopSendMouse();
    bool isPaused() const { return pause.load(); }
    bool isRunning() const { return loopRunning.load(); }

    // Where the cursor sits; the default reads the X display.
    void setCursorSource(std::function<CursorSample()> source);
    static CursorSample x11Cursor();
    // Scales one coordinate: product over the screen size in single
    // precision, plus 0.5, truncated toward zero; a zero size gives no value.
    static bool scale(int pos, int target, int screenSize, qint32* out);

    static constexpr int kPort = 51050;
    static constexpr int kPeriodMs = 30;

public slots:
    void pauseSendMouse(bool paused);
    void doWork();

private:
    QString peer;
    QThread* worker = nullptr;
    QMutex mutex;
    std::function<CursorSample()> cursor;
    std::atomic<bool> loopRunning{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> pause{false};
};
