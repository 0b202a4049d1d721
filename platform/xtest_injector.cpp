// XTest backend of the input injector.
#include "platform/input_injector.h"
#include "platform/uinput_touch.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QVector>
#include <QtGlobal>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cstdlib>

namespace platform {
namespace {

struct VkKeysym {
    uint8_t vk;
    bool extended;
    KeySym keysym;
};

// Virtual keys and the X keysyms of the same keys. Keys that exist twice
// (the navigation block and the keypad) are told apart by the extended flag.
const VkKeysym kVkTable[] = {
    {0x03, true, XK_Break},     {0x08, false, XK_BackSpace}, {0x09, false, XK_Tab},
    {0x0C, false, XK_Clear},    {0x0D, false, XK_Return},    {0x0D, true, XK_KP_Enter},
    {0x10, false, XK_Shift_L},  {0x11, false, XK_Control_L}, {0x11, true, XK_Control_R},
    {0x12, false, XK_Alt_L},    {0x13, false, XK_Pause},     {0x14, false, XK_Caps_Lock},
    {0x15, false, XK_Kana_Shift}, {0x19, false, XK_Kanji},   {0x1B, false, XK_Escape},
    {0x20, false, XK_space},    {0x21, true, XK_Prior},      {0x21, false, XK_KP_Prior},
    {0x22, true, XK_Next},      {0x22, false, XK_KP_Next},   {0x23, true, XK_End},
    {0x23, false, XK_KP_End},   {0x24, true, XK_Home},       {0x24, false, XK_KP_Home},
    {0x25, true, XK_Left},      {0x25, false, XK_KP_Left},   {0x26, true, XK_Up},
    {0x26, false, XK_KP_Up},    {0x27, true, XK_Right},      {0x27, false, XK_KP_Right},
    {0x28, true, XK_Down},      {0x28, false, XK_KP_Down},   {0x29, false, XK_Select},
    {0x2B, false, XK_Execute},  {0x2C, false, XK_Print},     {0x2D, true, XK_Insert},
    {0x2D, false, XK_KP_Insert}, {0x2E, true, XK_Delete},    {0x2E, false, XK_KP_Delete},
    {0x2F, false, XK_Help},     {0x5B, false, XK_Super_L},   {0x5C, false, XK_Super_R},
    {0x5D, false, XK_Menu},     {0x6A, false, XK_KP_Multiply}, {0x6B, false, XK_KP_Add},
    {0x6C, false, XK_KP_Separator}, {0x6D, false, XK_KP_Subtract}, {0x6E, false, XK_KP_Decimal},
    {0x6F, true, XK_KP_Divide}, {0x90, false, XK_Num_Lock},  {0x91, false, XK_Scroll_Lock},
    {0xA0, false, XK_Shift_L},  {0xA1, false, XK_Shift_R},   {0xA2, false, XK_Control_L},
    {0xA3, true, XK_Control_R}, {0xA4, false, XK_Alt_L},     {0xA5, true, XK_Alt_R},
};

KeySym keysymForVk(uint8_t vk, bool extended)
{
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + (vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + (vk - 0x41);
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    KeySym other = NoSymbol;
    for (const VkKeysym& row : kVkTable) {
        if (row.vk != vk)
            continue;
        if (row.extended == extended)
            return row.keysym;
        other = row.keysym;
    }
    return other;
}

// Keysym for one Unicode code point.
KeySym keysymForCodePoint(uint32_t cp)
{
    switch (cp) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0A:
    case 0x0D: return XK_Return;
    case 0x1B: return XK_Escape;
    case 0x7F: return XK_Delete;
    default: break;
    }
    if (cp < 0x20 || (cp >= 0x80 && cp < 0xA0))
        return NoSymbol;
    if (cp < 0x100)
        return KeySym(cp);
    return KeySym(0x01000000 | cp);
}

class XTestInjector final : public InputInjector {
public:
    XTestInjector(Display* d, const UinputOptions& touch) : dpy(d), touchOptions(touch) {}

    ~XTestInjector() override
    {
        uinput.reset();
        releaseTouchButton();
        // Give back the keycodes we borrowed for characters outside the layout.
        for (const Borrowed& b : borrowed) {
            if (b.sym == NoSymbol)
                continue;
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(dpy, b.code, 2, none, 1);
        }
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }

    QSize primaryScreenSize() override
    {
        const Monitors m = monitors();
        return m.primary.size();
    }

    QRect secondScreenGeometry() override
    {
        const Monitors m = monitors();
        return m.second.isNull() ? QRect() : m.second.translated(-m.primary.topLeft());
    }

    void mouseEvent(uint32_t flags, int dx, int dy, int wheelData) override
    {
        if (flags & MOUSE_MOVE) {
            // Positions count from the primary monitor's corner, which need
            // not be the root window's origin.
            const QRect p = monitors().primary;
            // Inverse of the 0..65535 normalisation over width-1 / height-1.
            const int x = p.x() + int((qint64(dx) * qMax(p.width() - 1, 1) + 32767) / 65535);
            const int y = p.y() + int((qint64(dy) * qMax(p.height() - 1, 1) + 32767) / 65535);
            // X keeps the pointer inside the areas that outputs show: a
            // point outside all of them (a logical monitor no output drives)
            // would be clamped to an edge, and a click would land on
            // whatever is there. Such input is dropped until it points
            // somewhere reachable again.
            outOfReach = !reachable(x, y);
            if (outOfReach) {
                if (!outOfReachLogged)
                    qWarning("input injection: (%d, %d) lies on no output; receiver input there is dropped", x, y);
                outOfReachLogged = true;
            } else {
                XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
            }
        }
        const struct {
            uint32_t flag;
            unsigned button;
            bool press;
        } buttons[] = {
            {MOUSE_LEFTDOWN, 1, true},   {MOUSE_LEFTUP, 1, false},   {MOUSE_RIGHTDOWN, 3, true},
            {MOUSE_RIGHTUP, 3, false},   {MOUSE_MIDDLEDOWN, 2, true}, {MOUSE_MIDDLEUP, 2, false},
        };
        for (const auto& b : buttons) {
            if (!(flags & b.flag))
                continue;
            const unsigned bit = 1u << b.button;
            // Out of reach: no presses; a release only for a button pressed before.
            if (outOfReach && (b.press || !(pressedButtons & bit)))
                continue;
            pressedButtons = b.press ? (pressedButtons | bit) : (pressedButtons & ~bit);
            XTestFakeButtonEvent(dpy, b.button, b.press ? True : False, CurrentTime);
        }
        if ((flags & MOUSE_WHEEL) && !outOfReach) {
            // Partial notches add up; a change of direction starts afresh.
            if ((wheelRest > 0 && wheelData < 0) || (wheelRest < 0 && wheelData > 0))
                wheelRest = 0;
            // Saturated: a flood can neither overflow the sum nor store up
            // scrolling that would go on after it ends.
            const qint64 sum = qint64(wheelRest) + wheelData;
            wheelRest = int(qBound<qint64>(-kMaxWheelNotches * kWheelDelta, sum, kMaxWheelNotches * kWheelDelta));
            for (int guard = 0; guard < kMaxWheelNotches && qAbs(wheelRest) >= kWheelDelta; ++guard) {
                const unsigned button = wheelRest > 0 ? 4 : 5;  // away from the user scrolls up
                XTestFakeButtonEvent(dpy, button, True, CurrentTime);
                XTestFakeButtonEvent(dpy, button, False, CurrentTime);
                wheelRest += wheelRest > 0 ? -kWheelDelta : kWheelDelta;
            }
        }
        XFlush(dpy);
    }

    void virtualKey(uint8_t vk, bool extended, bool release) override
    {
        const KeySym sym = keysymForVk(vk, extended);
        fakeKey(sym, release);
    }

    void characterKey(uint16_t latin1, bool release) override
    {
        const KeySym sym = KeySym(latin1);
        if (XKeysymToKeycode(dpy, sym)) {
            fakeKey(sym, release);
            return;
        }
        // Not in this layout: a borrowed keycode types it; the release finds
        // the same code, since a borrowed code keeps its character until reused.
        const KeyCode code = mapSpare(sym);
        if (!code)
            return;
        XTestFakeKeyEvent(dpy, code, release ? False : True, CurrentTime);
        XSync(dpy, False);
    }

    void unicodeCharacter(uint16_t unit) override
    {
        uint32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate = unit;  // wait for the second half
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (!highSurrogate)
                return;
            cp = 0x10000 + ((uint32_t(highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
        }
        highSurrogate = 0;
        const KeySym sym = keysymForCodePoint(cp);
        if (sym == NoSymbol)
            return;
        KeyCode code = XKeysymToKeycode(dpy, sym);
        // A code already in the layout is only used when it types the
        // character without modifiers; otherwise borrow a spare keycode.
        if (!code || XkbKeycodeToKeysymCompat(code) != sym)
            code = mapSpare(sym);
        if (!code)
            return;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
    }

    bool initTouch(int) override
    {
        const int s = DefaultScreen(dpy);
        QString why;
        uinput = UinputTouch::open(touchOptions, QSize(DisplayWidth(dpy, s), DisplayHeight(dpy, s)), &why);
        method = uinput ? QStringLiteral("a touchscreen device of our own (%1)").arg(touchOptions.path)
                        : QStringLiteral("the pointer through XTest, first contact only (%1)").arg(why);
        return true;
    }

    QString touchMethod() const override { return method; }

    void injectTouch(const TouchContact* contacts, int count) override
    {
        const QPoint origin = monitors().primary.topLeft();
        if (uinput) {
            TouchContact root[UinputTouch::kSlots];
            int n = 0;
            for (int i = 0; i < count && n < UinputTouch::kSlots; ++i) {
                root[n] = contacts[i];
                root[n].x += origin.x();
                root[n].y += origin.y();
                ++n;
            }
            uinput->inject(root, n);
            return;
        }
        // One finger as the pointer: down presses, moves drag, up releases.
        // Other contacts are ignored while it is down.
        for (int i = 0; i < count; ++i) {
            const TouchContact& c = contacts[i];
            const int x = c.x + origin.x(), y = c.y + origin.y();
            if (c.pointerFlags == POINTER_DOWN && drivingContact < 0) {
                if (!reachable(x, y))
                    continue;
                drivingContact = int(c.id);
                XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
                XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            } else if (int(c.id) != drivingContact) {
                continue;
            } else if (c.pointerFlags == POINTER_UPDATE || c.pointerFlags == POINTER_DOWN) {
                if (reachable(x, y))
                    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
            } else if (c.pointerFlags == POINTER_UP) {
                releaseTouchButton();
            }
        }
        XFlush(dpy);
    }

private:
    void releaseTouchButton()
    {
        if (drivingContact < 0)
            return;
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XFlush(dpy);
        drivingContact = -1;
    }

    struct Monitors {
        QRect primary;
        QRect second;
    };

    Monitors monitors()
    {
        Monitors out;
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
        int primary = -1;
        for (int i = 0; i < n; ++i) {
            if (info[i].primary) {
                primary = i;
                break;
            }
        }
        // None marked: the first monitor of a real output, as capture takes it.
        for (int i = 0; i < n && primary < 0; ++i)
            if (info[i].automatic)
                primary = i;
        if (n > 0 && primary < 0)
            primary = 0;
        for (int i = 0; i < n; ++i) {
            const QRect r(info[i].x, info[i].y, info[i].width, info[i].height);
            if (i == primary)
                out.primary = r;
            else if (out.second.isNull())
                out.second = r;
        }
        if (info)
            XRRFreeMonitors(info);
        if (out.primary.isEmpty()) {
            const int s = DefaultScreen(dpy);
            out.primary = QRect(0, 0, DisplayWidth(dpy, s), DisplayHeight(dpy, s));
        }
        return out;
    }

    // False for a root point on a monitor that no output shows (a logical
    // monitor): X cannot put the pointer there. The areas are asked for at
    // most once a second; without RandR outputs everything is reachable.
    bool reachable(int x, int y)
    {
        if (!areasClock.isValid() || areasClock.elapsed() > 1000) {
            areasClock.start();
            outputAreas.clear();
            XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
            for (int i = 0; res && i < res->ncrtc; ++i) {
                XRRCrtcInfo* c = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
                if (c && c->mode != None && c->width > 0 && c->height > 0)
                    outputAreas.append(QRect(c->x, c->y, int(c->width), int(c->height)));
                if (c)
                    XRRFreeCrtcInfo(c);
            }
            if (res)
                XRRFreeScreenResources(res);
            monitorAreas.clear();
            int n = 0;
            XRRMonitorInfo* info = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
            for (int i = 0; i < n; ++i)
                monitorAreas.append(QRect(info[i].x, info[i].y, info[i].width, info[i].height));
            if (info)
                XRRFreeMonitors(info);
        }
        if (outputAreas.isEmpty())
            return true;
        for (const QRect& r : outputAreas)
            if (r.contains(x, y))
                return true;
        // Just past the screen's edge X clamps harmlessly; only a monitor
        // that no output shows is out of reach.
        for (const QRect& m : monitorAreas)
            if (m.contains(x, y))
                return false;
        return true;
    }

    KeySym XkbKeycodeToKeysymCompat(KeyCode code)
    {
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(dpy, code, 1, &per);
        const KeySym first = (syms && per > 0) ? syms[0] : NoSymbol;
        if (syms)
            XFree(syms);
        return first;
    }

    void fakeKey(KeySym sym, bool release)
    {
        if (sym == NoSymbol)
            return;
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code) {
            qDebug("no key for keysym 0x%lx in this layout", static_cast<unsigned long>(sym));
            return;
        }
        XTestFakeKeyEvent(dpy, code, release ? False : True, CurrentTime);
        XFlush(dpy);
    }

    // Each character outside the layout gets a keycode of its own from a
    // pool of unused ones: clients read the keyboard map lazily, so a code
    // remapped again before they handled its last key would type the new
    // character. The least recently used code is reused, never sooner than
    // kReuseMs after its last key.
    KeyCode mapSpare(KeySym sym)
    {
        if (!poolSearched) {
            poolSearched = true;
            findSpareKeycodes();
        }
        if (borrowed.isEmpty())
            return 0;
        Borrowed* pick = nullptr;
        for (Borrowed& b : borrowed) {
            if (b.sym == sym) {
                pick = &b;
                break;
            }
            if (!pick || b.lastUse < pick->lastUse)
                pick = &b;
        }
        if (pick->sym != sym) {
            const qint64 since = clock.elapsed() - pick->lastUse;
            if (pick->sym != NoSymbol && since < kReuseMs)
                QThread::msleep(static_cast<unsigned long>(kReuseMs - since));
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(dpy, pick->code, 2, both, 1);
            XSync(dpy, False);
            pick->sym = sym;
        }
        pick->lastUse = clock.elapsed();
        return pick->code;
    }

    void findSpareKeycodes()
    {
        clock.start();
        int minCode = 0, maxCode = 0, per = 0;
        XDisplayKeycodes(dpy, &minCode, &maxCode);
        KeySym* syms = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &per);
        for (int code = maxCode; syms && code >= minCode && borrowed.size() < kPoolSize; --code) {
            bool empty = true;
            for (int i = 0; i < per; ++i)
                empty = empty && syms[(code - minCode) * per + i] == NoSymbol;
            if (empty)
                borrowed.append({KeyCode(code), NoSymbol, -kReuseMs});
        }
        if (syms)
            XFree(syms);
        if (borrowed.isEmpty())
            qWarning("no spare keycode: characters outside the keyboard layout cannot be typed");
    }

    struct Borrowed {
        KeyCode code;
        KeySym sym;
        qint64 lastUse;
    };
    static constexpr int kPoolSize = 32;
    static constexpr int kMaxWheelNotches = 10;  // per event
    static constexpr qint64 kReuseMs = 200;

    Display* dpy;
    UinputOptions touchOptions;
    std::unique_ptr<UinputTouch> uinput;
    QString method;
    int drivingContact = -1;  // the contact that holds the pointer's button
    QVector<Borrowed> borrowed;
    bool poolSearched = false;
    QElapsedTimer clock;
    uint16_t highSurrogate = 0;
    int wheelRest = 0;
    bool outOfReach = false;
    bool outOfReachLogged = false;
    unsigned pressedButtons = 0;
    QVector<QRect> outputAreas;
    QVector<QRect> monitorAreas;
    QElapsedTimer areasClock;
};

}  // namespace

std::unique_ptr<InputInjector> createXTestInjector()
{
    return createXTestInjector(UinputOptions());
}

std::unique_ptr<InputInjector> createXTestInjector(const UinputOptions& touch)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        qWarning("input injection: no X display");
        return nullptr;
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        qWarning("input injection: the X server has no XTest extension");
        XCloseDisplay(dpy);
        return nullptr;
    }
    return std::make_unique<XTestInjector>(dpy, touch);
}

}  // namespace platform
