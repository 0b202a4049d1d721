#pragma once
// Injecting pointer and keyboard input into this desktop. The interface
// keeps the quantities of the classic desktop calls, so callers and tests
// work with the same numbers on every backend:
//  - mouse positions are absolute 0..65535 over the primary screen (values
//    beyond 65535 reach screens to its right), with the event flags below;
//  - keys are virtual-key codes plus an extended-key flag;
//  - touch contacts carry pixel positions.
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

namespace platform {

// Mouse event flags.
enum MouseFlag : uint32_t {
    MOUSE_MOVE = 0x0001,
    MOUSE_LEFTDOWN = 0x0002,
    MOUSE_LEFTUP = 0x0004,
    MOUSE_RIGHTDOWN = 0x0008,
    MOUSE_RIGHTUP = 0x0010,
    MOUSE_MIDDLEDOWN = 0x0020,
    MOUSE_MIDDLEUP = 0x0040,
    MOUSE_WHEEL = 0x0800,
    MOUSE_ABSOLUTE = 0x8000,
};
constexpr int kWheelDelta = 120;  // one wheel notch

// Touch pointer flags and mask.
enum TouchFlag : uint32_t {
    POINTER_DOWN = 0x10006,    // down, in range, in contact
    POINTER_UPDATE = 0x20006,  // update, in range, in contact
    POINTER_UP = 0x40000,
};
constexpr uint32_t TOUCH_MASK_ALL = 7;  // contact area, orientation, pressure

struct TouchContact {
    uint32_t id = 0;
    int x = 0, y = 0;  // pixels
    QRect area;
    uint32_t pointerFlags = 0;
    uint32_t touchMask = 0;
    uint32_t orientation = 0;
    uint32_t pressure = 0;
};

class InputInjector {
public:
    virtual ~InputInjector() = default;

    // Size of the primary screen in pixels.
    virtual QSize primaryScreenSize() = 0;
    // Geometry of the screen after the primary one, relative to the primary
    // screen's top-left corner (where mouse position 0, 0 lands); empty when
    // there is none.
    virtual QRect secondScreenGeometry() = 0;

    virtual void mouseEvent(uint32_t flags, int dx, int dy, int wheelData) = 0;
    // A key by its virtual-key code.
    virtual void virtualKey(uint8_t vk, bool extended, bool release) = 0;
    // The key that types this Latin-1 character in the current layout,
    // without applying the shift state that character would need.
    virtual void characterKey(uint16_t latin1, bool release) = 0;
    // Types one UTF-16 unit (press and release), whatever the layout.
    virtual void unicodeCharacter(uint16_t unit) = 0;

    // Touch: false when this backend cannot inject touch.
    virtual bool initTouch(int maxContacts) = 0;
    // Contacts at pixel positions relative to the primary screen's corner.
    virtual void injectTouch(const TouchContact* contacts, int count) = 0;
    // How touch reaches the desktop, for the log; empty before initTouch.
    virtual QString touchMethod() const { return QString(); }
};

struct UinputOptions;

// The X11 backend (XTest). Returns null, and says why in the log, when
// there is no display or no XTest extension. Touch goes to a uinput
// touchscreen of our own where the device opens (touch.path), else the
// first contact drives the pointer.
std::unique_ptr<InputInjector> createXTestInjector();
std::unique_ptr<InputInjector> createXTestInjector(const UinputOptions& touch);

}  // namespace platform
