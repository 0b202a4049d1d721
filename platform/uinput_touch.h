#pragma once
// A touchscreen of our own through the kernel's uinput device: a direct
// multitouch device with two slots, tracking ids, absolute positions over
// the X screen and BTN_TOUCH. Contacts come in the injector's form (pointer
// flags per contact) and leave as the kernel's slot protocol.
#include "platform/input_injector.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// ioctl on the device; replaceable so that a test can record the set-up of
// a stand-in file that takes no ioctl.
using UinputIoctl = std::function<int(int fd, unsigned long request, uintptr_t arg)>;

struct UinputOptions {
    QString path = QStringLiteral("/dev/uinput");
    UinputIoctl ioctl;  // empty: the system call
};

class UinputTouch {
public:
    static constexpr int kSlots = 2;
    static constexpr int kMaxTrackingId = 0xFFFF;

    // Null when the device cannot be opened or set up (no uinput, no rights).
    // screen: the X screen in pixels; the axes span it, so the desktop's
    // default mapping of a touchscreen over the whole screen puts each
    // contact at its root position.
    static std::unique_ptr<UinputTouch> open(const UinputOptions& options, const QSize& screen,
                                             QString* why = nullptr);
    // Lifts every contact still down, then removes the device.
    ~UinputTouch();

    // Root pixel positions; contacts with id >= kSlots are ignored.
    void inject(const TouchContact* contacts, int count);
    int activeContacts() const;

private:
    UinputTouch(int fd, UinputIoctl ioctl, const QSize& screen);
    void send(uint16_t type, uint16_t code, int32_t value);
    void selectSlot(int slot);
    void flush();

    int fd;
    UinputIoctl io;
    QSize screen;
    int currentSlot = -1;
    int trackingIds[kSlots] = {-1, -1};  // -1: slot empty
    int nextTrackingId = 0;
    bool touching = false;  // BTN_TOUCH as last reported
    bool pending = false;   // events written since the last report
    int lastX[kSlots] = {-1, -1};
    int lastY[kSlots] = {-1, -1};
    int singleX = -1, singleY = -1;  // ABS_X / ABS_Y as last reported
};

}  // namespace platform
