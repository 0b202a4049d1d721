/*
 * Takes 8-byte input messages from the receiver and replays them as mouse, key, character and
 * touch input on this desktop, or forwards them over UDP. In the threaded form, bytes go from
 * dataReceived2() into pending, handleBuffered() cuts them into messages and handleMessage() picks
 * the route. Mouse, key and touch input is recorded in held, so releaseHeld() can let go of it
 * when the channel closes, input is switched off or the thread ends. setUp() has to run before the
 * first message and tearDown() after the last. The detached form has no thread and is driven
 * through feed().
 */
#include "link/pointercontrl.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/input_release.h"
#include "platform/onscreen_keyboard.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <exception>

#include "app/servicecontroller.h"

namespace {
// Keysyms that are not plain Latin-1 characters, and the virtual key of each.
const KeysymMapEntry kKeysyms[] = {
    {0xFF08, 0x08, 0}, {0xFF09, 0x09, 0}, {0xFF0B, 0x0C, 0}, {0xFF0D, 0x0D, 0}, {0xFF13, 0x13, 0},
    {0xFF1B, 0x1B, 0}, {0xFFFF, 0x2E, 1}, {0xFF21, 0x19, 0}, {0xFF2E, 0x15, 0}, {0xFF50, 0x24, 1},
    {0xFF51, 0x25, 1}, {0xFF52, 0x26, 1}, {0xFF53, 0x27, 1}, {0xFF54, 0x28, 1}, {0xFF55, 0x21, 1},
    {0xFF56, 0x22, 1}, {0xFF57, 0x23, 1}, {0xFFEB, 0x5B, 0}, {0xFF60, 0x29, 0}, {0xFF61, 0x2C, 0},
    {0xFF62, 0x2B, 0}, {0xFF63, 0x2D, 1}, {0xFF6A, 0x2F, 0}, {0xFF6B, 0x03, 1}, {0xFF80, 0x20, 0},
    {0xFF89, 0x09, 0}, {0xFF8D, 0x0D, 1}, {0xFF91, 0x70, 0}, {0xFF92, 0x71, 0}, {0xFF93, 0x72, 0},
    {0xFF94, 0x73, 0}, {0xFF95, 0x24, 0}, {0xFF96, 0x25, 0}, {0xFF97, 0x26, 0}, {0xFF98, 0x27, 0},
    {0xFF99, 0x28, 0}, {0xFF9C, 0x23, 0}, {0xFF9A, 0x21, 0}, {0xFF9B, 0x22, 0}, {0xFF9D, 0x0C, 0},
    {0xFF9E, 0x2D, 0}, {0xFF9F, 0x2E, 0}, {0xFFAA, 0x6A, 0}, {0xFFAB, 0x6B, 0}, {0xFFAC, 0x6C, 0},
    {0xFFAD, 0x6D, 0}, {0xFFAE, 0x6E, 0}, {0xFFAF, 0x6F, 1}, {0xFFB0, 0x60, 0}, {0xFFB1, 0x61, 0},
    {0xFFB2, 0x62, 0}, {0xFFB3, 0x63, 0}, {0xFFB4, 0x64, 0}, {0xFFB5, 0x65, 0}, {0xFFB6, 0x66, 0},
    {0xFFB7, 0x67, 0}, {0xFFB8, 0x68, 0}, {0xFFB9, 0x69, 0}, {0xFFBE, 0x70, 0}, {0xFFBF, 0x71, 0},
    {0xFFC0, 0x72, 0}, {0xFFC1, 0x73, 0}, {0xFFC2, 0x74, 0}, {0xFFC3, 0x75, 0}, {0xFFC4, 0x76, 0},
    {0xFFC5, 0x77, 0}, {0xFFC6, 0x78, 0}, {0xFFC7, 0x79, 0}, {0xFFC8, 0x7A, 0}, {0xFFC9, 0x7B, 0},
    {0xFFCA, 0x7C, 0}, {0xFFCB, 0x7D, 0}, {0xFFCC, 0x7E, 0}, {0xFFCD, 0x7F, 0}, {0xFFCE, 0x80, 0},
    {0xFFCF, 0x81, 0}, {0xFFD0, 0x82, 0}, {0xFFD1, 0x83, 0}, {0xFFD2, 0x84, 0}, {0xFFD3, 0x85, 0},
    {0xFFD4, 0x86, 0}, {0xFFD5, 0x87, 0}, {0xFFE1, 0x10, 0}, {0xFFE2, 0xA1, 0}, {0xFFE3, 0x11, 0},
    {0xFFE4, 0x11, 1}, {0xFFE9, 0x12, 0}, {0xFFEA, 0xA5, 1},
};

// A click action carries a down and an up flag together. injectMouse() tests the two masks in
// turn, so such a message pauses the cursor sender and resumes it at once.
constexpr uint32_t kButtonDown = platform::MOUSE_LEFTDOWN | platform::MOUSE_RIGHTDOWN | platform::MOUSE_MIDDLEDOWN;
constexpr uint32_t kButtonUp = platform::MOUSE_LEFTUP | platform::MOUSE_RIGHTUP | platform::MOUSE_MIDDLEUP;
constexpr uint32_t kOskDebounceMs = 2000;

bool defaultServiceRunning()
{
    return QtServiceController(QStringLiteral("Brandelremote")).isRunning();
}
}  // namespace

const KeysymMapEntry* pointercontrl::keysymTable(int* count)
{
    *count = int(sizeof(kKeysyms) / sizeof(kKeysyms[0]));
    return kKeysyms;
}

QString pointercontrl::onScreenKeyboardCommand()
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumivex"));
    return s.value(QStringLiteral("onScreenKeyboard"), QStringLiteral("onboard")).toString();
}

pointercontrl::pointercontrl(const QString& h, bool app, unsigned long window, Backends b)
    : QThread(nullptr), host(h), windowHandle(window), appMode(app), backends(std::move(b))
{
    // The table is split into two maps with the same keys: keyEvent() takes the virtual key from
    // one and the extended flag from the other. They are filled before start() because the thread
    // reads them.
    int n = 0;
    const KeysymMapEntry* table = keysymTable(&n);
    for (int i = 0; i < n; ++i) {
        keyMap.insert(table[i].keysym, table[i].vk);
        extendedMap.insert(table[i].keysym, table[i].extended);
    }
    message = QByteArray(8, '\0');

    socket = new QTcpSocket;
    // Both moves come before start(), while the objects still belong to the calling thread, since
    // Qt lets an object be moved only from its own thread. The slots then run in the worker,
    // beside the buffers and the injector they use.
    moveToThread(this);
    socket->moveToThread(this);
    start(QThread::InheritPriority);

    // Messages handled before this answer follow the rule with "not running".
    const bool running = backends.serviceRunning ? backends.serviceRunning() : defaultServiceRunning();
    // The worker may already be reading this flag, which is why it is atomic.
    serviceRunning = running;
    QLOG_DEBUG() << "RemoteControlService is running..." << (running ? "true" : "false");
}

pointercontrl::pointercontrl(Detached, bool app, Backends b) : QThread(nullptr), appMode(app), backends(std::move(b))
{
    int n = 0;
    const KeysymMapEntry* table = keysymTable(&n);
    for (int i = 0; i < n; ++i) {
        keyMap.insert(table[i].keysym, table[i].vk);
        extendedMap.insert(table[i].keysym, table[i].extended);
    }
    message = QByteArray(8, '\0');
    // Without a check function the answer is false; the real service is not asked in this form.
    serviceRunning = backends.serviceRunning ? backends.serviceRunning() : false;
    setUp();
}

// A running thread cleans up at the end of run(), so waiting for it is enough. In the detached
// form run() was never entered, and the clean-up has to happen here.
pointercontrl::~pointercontrl()
{
    if (isRunning()) {
        quit();
        wait();
    } else if (!socket) {
        tearDown();  // detached
    }
}

void pointercontrl::feed(const QByteArray& bytes)
{
    pending += bytes;
    handleBuffered();
}

// Called from run() or from the detached constructor, so the UDP socket and the injector are
// created on the thread that uses them. A missing injector is not fatal: forwarding and the
// keyboard toggle still work, and handleMessage() drops the rest.
void pointercontrl::setUp()
{
    platform::armHeldInputRelease();
    // Datagrams to the companion service go over loopback; a low-delay
    // option only applies to stream sockets, so there is none to set here.
    forwardSocket = new QUdpSocket;
    injector = backends.makeInjector ? backends.makeInjector() : platform::createXTestInjector();
    if (!injector) {
        QLOG_ERROR() << "input cannot be injected on this desktop";
    }
    // Two is the size of contacts[]. If this fails, touchAvailable stays false, and both
    // handleTouch() and releaseHeld() then leave touch alone.
    if (injector && injector->initTouch(2)) {
        contacts[0] = platform::TouchContact();
        touchAvailable = true;
        // Static, so the touch method is logged once per process and not again for each cast.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            QLOG_INFO() << "touch from the receiver reaches this desktop as" << injector->touchMethod();
    } else {
        QLOG_DEBUG() << "touch input is not available here; touch messages are ignored";
    }
    keyboard = std::make_unique<platform::OnScreenKeyboard>(
        backends.keyboardCommand.isEmpty() ? onScreenKeyboardCommand() : backends.keyboardCommand);
    refreshSettings();
}

void pointercontrl::tearDown()
{
    // Whatever the receiver still holds is let go when the cast or the
    // program ends, so no key or button stays down on this desktop.
    releaseHeld();
    delete forwardSocket;
    forwardSocket = nullptr;
    // releaseHeld() injects through this object, so it may go only after that call.
    injector.reset();
    // A keyboard we opened stays open for the user after the cast.
    keyboard.reset();
}

void pointercontrl::refreshSettings()
{
    // The change counter is read before the setting. A change that lands between the two lines
    // leaves the counter behind, and the next message reads the setting again; in the other order
    // that change could be missed.
    extendChangesSeen = extendScreenChanges();
    extendScreen = readExtendScreenEnable();
}

void pointercontrl::channelClosed()
{
    QLOG_DEBUG() << "reverse control channel closed";
    // A leftover part of a message must not be joined to later bytes: with 3 stale bytes in front,
    // every following 8-byte cut would be off by 3.
    pending.clear();
    releaseHeld();
}

void pointercontrl::releaseHeld()
{
    if (held.empty())
        return;
    if (injector) {
        // The list is fetched before the loop because keyEvent() updates held with each release.
        const auto keys = held.heldKeys();
        for (quint32 keysym : keys)
            keyEvent(keysym, true);
        if (const uint32_t up = held.buttonUpFlags()) {
            // Without a move: the pointer stays where it is.
            injector->mouseEvent(up, 0, 0, 0);
        }
        // Bit i of the mask stands for contacts[i]. inject() takes a count from the start of the
        // array, so n is the highest held index plus one: mask 1 gives 1, masks 2 and 3 give 2.
        if (touchAvailable && held.heldContacts()) {
            int n = 0;
            for (int i = 0; i < 2; ++i) {
                if (held.heldContacts() & (1u << i)) {
                    contacts[i].pointerFlags = platform::POINTER_UP;
                    n = i + 1;
                }
            }
            if (n > 0)
                inject(n);
        }
    }
    QLOG_DEBUG() << "released the input the receiver still held";
    held.clear();
    platform::g_injectedInputHeld.store(false);
    secondContactActive = false;
    // A press in injectMouse() paused the cursor sender. The release was made here and not by a
    // message, so the sender has to be resumed here too.
    QMutexLocker lock(&mouseMutex);
    if (mouseObject)
        mouseObject->pauseSendMouse(false);
}

// The lock is also held while injectMouse() and releaseHeld() call the target. Once this returns,
// no call to the previous target is in progress, and the caller may destroy it. The target is not
// owned here.
void pointercontrl::setMouseObject(MousePauseTarget* mouse)
{
    QMutexLocker lock(&mouseMutex);
    mouseObject = mouse;
}

// Only sets the flag. The thread that handles messages sees it at the next message, and releases
// the held input there.
void pointercontrl::setInputDisabled(bool disabled)
{
    inputDisabled = disabled;
}

void pointercontrl::run()
{
    platform::installThreadReserveStack();
    setUp();
    // Created inside run(), so the timer belongs to this thread and its timeouts are delivered by
    // the exec() below.
    QTimer settingsTimer;
    connect(&settingsTimer, &QTimer::timeout, this, &pointercontrl::refreshSettings);
    settingsTimer.start(1000);

    // Incoming data is reported through the event loop, which starts only in exec(), so no bytes
    // are missed by connecting readyRead afterwards.
    socket->connectToHost(QHostAddress(host), PORT_REVERSE_CONTROL, QIODevice::ReadWrite);
    connect(socket, SIGNAL(readyRead()), this, SLOT(dataReceived2()));
    connect(socket, SIGNAL(disconnected()), this, SLOT(channelClosed()));
    try {
        exec();
    } catch (...) {
        qCritical("(%p): an uncatched exception occured in the thread", static_cast<void*>(this));
    }
    settingsTimer.stop();
    // Closing can emit disconnected() and so run channelClosed(), which may still inject releases.
    // That is why tearDown() comes last.
    socket->close();
    delete socket;
    socket = nullptr;
    tearDown();
}

void pointercontrl::dataReceived2()
{
    if (socket)
        pending += socket->readAll();
    handleBuffered();
}

void pointercontrl::handleBuffered()
{
    try {
        // A partial message stays buffered until the rest arrives.
        int at = 0;
        // With 20 bytes pending, messages are cut at 0 and 8, at ends at 16, and 4 bytes remain
        // for the next call. The handled bytes are removed in one go after the loop.
        for (; pending.size() - at >= 8; at += 8) {
            message = pending.mid(at, 8);
            if (inputDisabled) {
                // Nothing stays pressed while the user has input switched off.
                releaseHeld();
                // The message is consumed, not kept, so input sent while disabled is not replayed
                // later.
                continue;
            }
            // Comparing a counter is enough to notice a change made in this process, without
            // reading the setting for each message.
            if (extendScreenChanges() != extendChangesSeen)
                refreshSettings();
            handleMessage();
        }
        pending.remove(0, at);
        platform::g_injectedInputHeld.store(!held.empty());
        if (wheelLimit.takeClipped()) {
            QLOG_DEBUG() << "scrolling from the receiver limited";
        }
    } catch (const std::exception& e) {
        QLOG_DEBUG() << "reverse control message failed:" << e.what();
    } catch (...) {
    }
}

void pointercontrl::handleMessage()
{
    const uchar type = uchar(message.at(0));
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    // The keyboard toggle always acts on this PC, whatever the forwarding.
    if (type == 4 && qFromBigEndian<quint32>(p + 4) == kKeyboardToggleKeysym) {
        handleKey();
        return;
    }
    // Forwarding needs all four: the primary screen as target, no app mode, a running service and
    // a socket. These messages return before any handler, so held does not know about them and
    // releaseHeld() does not release them.
    if (extendScreen == 0 && !appMode && serviceRunning && forwardSocket) {
        const QHostAddress to(backends.forwardHost);
        forwardSocket->writeDatagram(message, to, PORT_INPUT_SERVICE_FIRST);
        forwardSocket->flush();
        forwardSocket->writeDatagram(message, to, PORT_INPUT_SERVICE_SECOND);
        forwardSocket->flush();
        return;
    }
    if (!injector)
        return;
    switch (type) {
    case 5:
        handleMouseBigEndian();
        break;
    case 4:
        QLOG_DEBUG() << "keyboard";
        handleKey();
        break;
    case 3:
        QLOG_DEBUG() << "unicode";
        handleUnicode();
        break;
    case 2:
        handleTouch();
        break;
    case 6:
        handleMouseLittleEndian();
        break;
    default:
        break;
    }
}

// Scales a 1920 x 1080 point to the target screen and adds that screen's offset. For x = 960, a
// second screen 1280 wide at 1920 gives 640 + 1920 = 2560. The two modes can differ by a pixel: x
// = 1 on a 1366 wide primary gives 0 when truncated and 1 when rounded. The result is not clamped
// here.
void pointercontrl::pixelPoint(int x, int y, bool rounded, int* px, int* py)
{
    const QSize primary = injector->primaryScreenSize();
    const int w = primary.width(), h = primary.height();
    int sw = w, sh = h, offset = 0, offsetY = 0;
    if (extendScreen != 0) {
        // The extended screen where it really lies (relative to the primary).
        // Without one the primary screen takes the input.
        const QRect second = injector->secondScreenGeometry();
        if (!second.isEmpty()) {
            sw = second.width();
            sh = second.height();
            offset = second.x();
            offsetY = second.y();
        }
    }
    if (rounded) {
        *px = int(float(x) * float(sw) / 1920.0f + float(offset) + 0.5f);
        *py = int(float(y) * float(sh) / 1080.0f + float(offsetY) + 0.5f);
    } else {
        *px = x * sw / 1920 + offset;
        *py = y * sh / 1080 + offsetY;
    }
}

// Makes the same choice of screen as pixelPoint(), so the clamp in handleTouch() fits the screen
// the point was scaled to.
QRect pointercontrl::touchTarget()
{
    if (extendScreen != 0) {
        const QRect second = injector->secondScreenGeometry();
        if (!second.isEmpty())
            return second;
    }
    return QRect(QPoint(0, 0), injector->primaryScreenSize());
}

// The pause comes before the app mode test, so the cursor sender reacts to buttons even when
// nothing is injected. held is updated only after that test, so it lists just the buttons that
// were really pressed here.
void pointercontrl::injectMouse(uint32_t flags, int px, int py, int wheel)
{
    {
        QMutexLocker lock(&mouseMutex);
        if (mouseObject && (flags & kButtonDown))
            mouseObject->pauseSendMouse(true);
        if (mouseObject && (flags & kButtonUp))
            mouseObject->pauseSendMouse(false);
    }
    if (appMode)
        return;  // the shared window is shown at the receiver, not operated from there
    if (flags & platform::MOUSE_WHEEL)
        wheel = wheelLimit.allow(wheel, platform::tickCount());
    held.mouse(flags);
    const QSize s = injector->primaryScreenSize();
    // Maps primary pixels to 0..65535: on a 1920 wide screen, 1919 gives 65535 and 960 gives
    // 32784. A point right of the primary goes above the range, as 2880 gives 98353. The product
    // needs 64 bits, since 32769 * 65535 no longer fits an int, and qMax avoids dividing by zero.
    const int dx = int(qint64(px) * 65535 / qMax(s.width() - 1, 1));
    const int dy = int(qint64(py) * 65535 / qMax(s.height() - 1, 1));
    injector->mouseEvent(flags, dx, dy, wheel);
}

void pointercontrl::handleMouseBigEndian()
{
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    const int x = qFromBigEndian<quint16>(p + 2);
    const int y = qFromBigEndian<quint16>(p + 4);
    const int amount = qFromBigEndian<quint16>(p + 6);
    using namespace platform;
    uint32_t flags = 0;
    int wheel = 0;
    // Actions 2, 4 and 5 are whole clicks, down and up in one event. The wheel amount is unsigned,
    // so the action gives the direction: an amount of 4 becomes 100 for action 8 and -100 for
    // action 16. Unknown actions return before anything is injected.
    switch (uchar(message.at(1))) {
    case 0: flags = MOUSE_ABSOLUTE | MOUSE_MOVE | MOUSE_LEFTUP; break;
    case 1: flags = MOUSE_ABSOLUTE | MOUSE_LEFTDOWN; break;
    case 2: flags = MOUSE_ABSOLUTE | MOUSE_MIDDLEDOWN | MOUSE_MIDDLEUP; break;
    case 3: flags = MOUSE_ABSOLUTE | MOUSE_MOVE; break;
    case 4: flags = MOUSE_ABSOLUTE | MOUSE_RIGHTDOWN | MOUSE_RIGHTUP; break;
    case 5: flags = MOUSE_ABSOLUTE | MOUSE_LEFTDOWN | MOUSE_LEFTUP; break;
    case 8: flags = MOUSE_ABSOLUTE | MOUSE_WHEEL; wheel = 25 * amount; break;
    case 16: flags = MOUSE_ABSOLUTE | MOUSE_WHEEL; wheel = -25 * amount; break;
    default: return;
    }
    int px = 0, py = 0;
    pixelPoint(x, y, false, &px, &py);
    injectMouse(flags, px, py, wheel);
}

// The action numbers do not match the big-endian form: here 0 presses the left button and 1
// releases it. The wheel amount is used unscaled, action 16 is the positive direction, and
// positions are rounded.
void pointercontrl::handleMouseLittleEndian()
{
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    const int x = qFromLittleEndian<quint16>(p + 2);
    const int y = qFromLittleEndian<quint16>(p + 4);
    const int amount = qFromLittleEndian<quint16>(p + 6);
    using namespace platform;
    uint32_t flags = 0;
    int wheel = 0;
    switch (uchar(message.at(1))) {
    case 0: flags = MOUSE_ABSOLUTE | MOUSE_MOVE | MOUSE_LEFTDOWN; break;
    case 1: flags = MOUSE_ABSOLUTE | MOUSE_MOVE | MOUSE_LEFTUP; break;
    case 2: flags = MOUSE_ABSOLUTE | MOUSE_MOVE; break;
    case 3: flags = MOUSE_ABSOLUTE | MOUSE_WHEEL | MOUSE_MOVE; wheel = -amount; break;
    case 4: flags = MOUSE_ABSOLUTE | MOUSE_MOVE | MOUSE_RIGHTDOWN; break;
    case 8: flags = MOUSE_ABSOLUTE | MOUSE_MOVE | MOUSE_RIGHTUP; break;
    case 16: flags = MOUSE_ABSOLUTE | MOUSE_WHEEL | MOUSE_MOVE; wheel = amount; break;
    default: return;
    }
    int px = 0, py = 0;
    pixelPoint(x, y, true, &px, &py);
    injectMouse(flags, px, py, wheel);
}

void pointercontrl::handleKey()
{
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    const quint32 keysym = qFromBigEndian<quint32>(p + 4);
    const bool release = message.at(1) == 0;
    if (keysym == kKeyboardToggleKeysym) {
        toggleOnScreenKeyboard();
        return;
    }
    keyEvent(keysym, release);
}

// Keysyms in the two Latin-1 ranges equal their character codes and go out as characters, so 0x41
// is sent as it is. Others go through the table, where 0xFF0D becomes virtual key 0x0D. An unknown
// keysym returns before held is touched, so releaseHeld() never meets one.
void pointercontrl::keyEvent(quint32 keysym, bool release)
{
    if (!injector)
        return;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        held.key(keysym, release);
        injector->characterKey(uint16_t(keysym), release);
        return;
    }
    const auto it = keyMap.constFind(keysym);
    if (it == keyMap.constEnd())
        return;
    held.key(keysym, release);
    injector->virtualKey(it.value(), extendedMap.value(keysym) != 0, release);
}

// Keeps the low 16 bits, so 0x000120AC is sent as 0x20AC. The action byte is not read and held is
// not updated, since the character is not tracked as a key that stays down.
void pointercontrl::handleUnicode()
{
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    injector->unicodeCharacter(uint16_t(qFromBigEndian<quint32>(p + 4) & 0xFFFF));
}

// All touch input goes through here, so that held follows what was sent: a contact flagged
// POINTER_UP counts as released, one with any other flag as down.
void pointercontrl::inject(int count)
{
    injector->injectTouch(contacts, count);
    for (int i = 0; i < count && i < 2; ++i)
        held.touch(i, contacts[i].pointerFlags != platform::POINTER_UP);
}

void pointercontrl::handleTouch()
{
    if (appMode || !touchAvailable)
        return;
    const auto* p = reinterpret_cast<const uchar*>(message.constData());
    int px = 0, py = 0;
    pixelPoint(qFromBigEndian<quint16>(p + 2), qFromBigEndian<quint16>(p + 4), true, &px, &py);
    // A contact stays on the monitor it was meant for: the receiver's far
    // edge (1920, 1080) is one past its last pixel, and a monitor beside it
    // would take the touch.
    const QRect target = touchTarget();
    // QRect::right() is left plus width minus one, so on a 1920 wide primary a point at 1920 is
    // pulled back to 1919.
    px = qBound(target.left(), px, target.right());
    py = qBound(target.top(), py, target.bottom());
    // Rebuilds the contact from its defaults, which also resets pointerFlags, so callers set the
    // flag after this.
    auto setAt = [&](int i) {
        platform::TouchContact& c = contacts[i];
        c = platform::TouchContact();
        c.id = uint32_t(i);
        c.x = px;
        c.y = py;
        c.area = QRect(QPoint(px - 2, py - 2), QPoint(px + 2, py + 2));
        c.touchMask = platform::TOUCH_MASK_ALL;
        c.orientation = 90;
        c.pressure = 32000;
    };
    using namespace platform;
    switch (uchar(message.at(1))) {
    case 0:  // first finger down
        // Contacts are lifted at their previous position before the new touch begins, in case the
        // message that ended the last one did not come.
        contacts[0].pointerFlags = POINTER_UP;
        if (secondContactActive) {
            contacts[1].pointerFlags = POINTER_UP;
            inject(2);
            secondContactActive = false;
        } else {
            inject(1);
        }
        setAt(0);
        contacts[0].pointerFlags = POINTER_DOWN;
        inject(1);
        // The contact is left flagged as an update. When a second finger lands, inject(2) sends
        // both contacts, and the first must not go out as a new press.
        contacts[0].pointerFlags = POINTER_UPDATE;
        inject(1);
        break;
    case 1:  // first finger up
        // With a second contact active this only clears the flag and injects nothing; action 3 is
        // what sends both contacts up.
        if (secondContactActive) {
            secondContactActive = false;
        } else {
            contacts[0].pointerFlags = POINTER_UP;
            inject(1);
        }
        break;
    case 2:  // second finger down
        setAt(1);
        contacts[1].pointerFlags = POINTER_DOWN;
        inject(2);
        secondContactActive = true;
        break;
    case 3:  // both fingers up
        contacts[0].pointerFlags = POINTER_UP;
        contacts[1].pointerFlags = POINTER_UP;
        inject(2);
        break;
    case 4:  // first finger moves
        // While two fingers are down the first one's position is only stored. Action 5 then sends
        // both contacts together, as one movement.
        contacts[0].x = px;
        contacts[0].y = py;
        if (!secondContactActive) {
            contacts[0].pointerFlags = POINTER_UPDATE;
            inject(1);
        }
        break;
    case 5:  // second finger moves
        contacts[1].x = px;
        contacts[1].y = py;
        contacts[0].pointerFlags = POINTER_UPDATE;
        contacts[1].pointerFlags = POINTER_UPDATE;
        inject(2);
        break;
    default:
        break;
    }
}

void pointercontrl::toggleOnScreenKeyboard()
{
    QLOG_DEBUG() << "Show os keyboard.";
    // Press and release both arrive as toggles: one tap must toggle once.
    const uint32_t now = platform::tickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // is 512 ms. oskToggledOnce is needed because the initial 0 would look like a recent toggle
    // while the tick count is still small.
    if (oskToggledOnce && uint32_t(now - lastOskToggle) <= kOskDebounceMs)
        return;
    if (!keyboard)
        return;
    if (keyboard->isShown()) {
        keyboard->close();
    } else if (!keyboard->show()) {
        QLOG_ERROR() << "the on-screen keyboard could not be started";
    }
    // Set only for toggles that were acted on, so ignored repeats do not lengthen the 2000 ms
    // wait. A failed start counts as well.
    lastOskToggle = now;
    oskToggledOnce = true;
}
