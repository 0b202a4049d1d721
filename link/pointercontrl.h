#pragma once
// Reverse control: people at the receiver operate this PC. The receiver
// sends fixed 8-byte input messages on its port 52020; each is either handed
// unchanged to the companion remote-control service (loopback UDP) or
// injected here.
//
// Message, 8 bytes:
//   [0] type: 2 touch, 3 Unicode character, 4 key, 5 mouse (big-endian
//       fields), 6 mouse (little-endian fields); others are ignored
//   [1] action (key: 0 release, else press)
//   [2..3] x, [4..5] y in a 1920 x 1080 space (touch, mouse)
//   [6..7] wheel amount (mouse)
//   [4..7] u32 big-endian: keysym (key) or character code (Unicode, low 16 bits)
#include "link/reverse_limits.h"
#include "platform/input_injector.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QTcpSocket;
class QUdpSocket;
namespace platform {
class OnScreenKeyboard;
}

enum : quint16 {
    PORT_REVERSE_CONTROL = 52020,
    PORT_INPUT_SERVICE_FIRST = 51060,
    PORT_INPUT_SERVICE_SECOND = 51050,
};

// The cursor-position sender pauses while a button is held at the receiver.
class MousePauseTarget {
public:
    virtual ~MousePauseTarget() = default;
    virtual void pauseSendMouse(bool pause) = 0;
};

struct KeysymMapEntry {
    unsigned int keysym;
    unsigned char vk;
    unsigned char extended;
};

// Seams for tests; the defaults are the real backends.
struct ReverseControlBackends {
    std::function<std::unique_ptr<platform::InputInjector>()> makeInjector;
    std::function<bool()> serviceRunning;  // companion service check
    QString keyboardCommand;                // empty: from the settings
    QString forwardHost = QStringLiteral("127.0.0.1");
};

class pointercontrl : public QThread {
    Q_OBJECT
public:
    using Backends = ReverseControlBackends;

    pointercontrl(const QString& host, bool appMode, unsigned long window, Backends backends = Backends());
    // Without a channel or thread: messages come only through feed(). For
    // tests and fuzzing of the message handling.
    struct Detached {};
    pointercontrl(Detached, bool appMode, Backends backends);
    ~pointercontrl() override;

    // Handles bytes as if they had come from the channel (detached only).
    void feed(const QByteArray& bytes);
    // Lets go of every key, button and touch contact the receiver holds.
    void releaseHeld();

    void setMouseObject(MousePauseTarget* mouse);
    void setInputDisabled(bool disabled);

    static const KeysymMapEntry* keysymTable(int* count);
    // Program (and arguments) started as the on-screen keyboard; a setting.
    static QString onScreenKeyboardCommand();
    static constexpr unsigned int kKeyboardToggleKeysym = 0xFFC4;

public slots:
    void dataReceived2();
    void channelClosed();

protected:
    void run() override;

private:
    void setUp();
    void tearDown();
    void handleBuffered();
    void refreshSettings();
    void keyEvent(quint32 keysym, bool release);
    void handleMessage();
    void handleMouseBigEndian();
    void handleMouseLittleEndian();
    void injectMouse(uint32_t flags, int px, int py, int wheel);
    void handleKey();
    void handleUnicode();
    void handleTouch();
    void toggleOnScreenKeyboard();
    // Pixel position of a message's 1920 x 1080 point.
    void pixelPoint(int x, int y, bool rounded, int* px, int* py);
    // The monitor touch goes to, relative to the primary's corner.
    QRect touchTarget();
    void inject(int count);

    QTcpSocket* socket = nullptr;
    QString host;
    bool secondContactActive = false;
    QMap<unsigned int, unsigned char> keyMap;
    QMap<unsigned int, unsigned char> extendedMap;
    QByteArray message;
    QByteArray pending;  // bytes of a message not complete yet
    HeldInput held;
    WheelLimiter wheelLimit;
    // The setting, read again when this process changed it, and once a
    // second for changes made elsewhere; never from disk per message.
    int extendScreen = 0;
    unsigned extendChangesSeen = 0;
    platform::TouchContact contacts[2];
    bool touchAvailable = false;
    MousePauseTarget* mouseObject = nullptr;
    QMutex mouseMutex;
    QUdpSocket* forwardSocket = nullptr;
    std::atomic<bool> serviceRunning{false};
    std::atomic<bool> inputDisabled{false};
    uint32_t lastOskToggle = 0;
    bool oskToggledOnce = false;
    unsigned long windowHandle = 0;
    bool appMode = false;
    Backends backends;
    std::unique_ptr<platform::InputInjector> injector;
    std::unique_ptr<platform::OnScreenKeyboard> keyboard;
};
