/*
 * Creates a virtual touchscreen and turns batches of contacts into kernel input events. open()
 * declares the capabilities and axis ranges, creates the device and only then builds the object,
 * which owns the descriptor. Each inject() call updates the slots and ends in flush(), which
 * derives the single-touch state and closes the batch with one SYN_REPORT. The object remembers
 * what it last sent, so unchanged values are not written again. It has no locking of its own, so
 * calls must not overlap.
 */
#include "platform/uinput_touch.h"

#include <QtGlobal>

#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
// The system's ioctl is variadic; this gives it the fixed signature that UinputIoctl holds.
int systemIoctl(int fd, unsigned long request, uintptr_t arg)
{
    return ::ioctl(fd, request, arg);
}
}  // namespace

std::unique_ptr<UinputTouch> UinputTouch::open(const UinputOptions& options, const QSize& screen, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return std::unique_ptr<UinputTouch>();
    };
    if (screen.width() < 1 || screen.height() < 1)
        return fail(QStringLiteral("no screen size"));
    const QByteArray path = options.path.toLocal8Bit();
    // O_NONBLOCK makes a write fail at once when it would have to wait, which send() relies on.
    // O_CLOEXEC keeps the device out of programs started by exec.
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("%1: %2").arg(options.path, QString::fromLocal8Bit(strerror(errno))));
    const UinputIoctl io = options.ioctl ? options.ioctl : UinputIoctl(systemIoctl);

    bool ok = true;
    // After the first failure the remaining requests are skipped, so errno still belongs to the
    // one that failed.
    auto call = [&](unsigned long request, uintptr_t arg) {
        if (ok && io(fd, request, arg) < 0)
            ok = false;
    };
    // The direct property marks a touchscreen, whose contacts land where they are seen, as opposed
    // to a touchpad.
    call(UI_SET_PROPBIT, INPUT_PROP_DIRECT);
    call(UI_SET_EVBIT, EV_SYN);
    call(UI_SET_EVBIT, EV_KEY);
    call(UI_SET_KEYBIT, BTN_TOUCH);
    call(UI_SET_EVBIT, EV_ABS);
    struct Axis {
        uint16_t code;
        int max;
    };
    // The maxima are inclusive: a screen 1920 pixels wide has X from 0 to 1919, and two slots are
    // numbered 0 and 1.
    const Axis axes[] = {
        {ABS_X, screen.width() - 1},
        {ABS_Y, screen.height() - 1},
        {ABS_MT_SLOT, kSlots - 1},
        {ABS_MT_TRACKING_ID, kMaxTrackingId},
        {ABS_MT_POSITION_X, screen.width() - 1},
        {ABS_MT_POSITION_Y, screen.height() - 1},
    };
    for (const Axis& a : axes) {
        call(UI_SET_ABSBIT, a.code);
        uinput_abs_setup abs {};
        abs.code = a.code;
        abs.absinfo.minimum = 0;
        abs.absinfo.maximum = a.max;
        call(UI_ABS_SETUP, reinterpret_cast<uintptr_t>(&abs));
    }
    uinput_setup setup {};
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1d6b;  // the Linux Foundation's id, as virtual devices use
    setup.id.product = 0x4c56;
    setup.id.version = 1;
    strncpy(setup.name, "Lumivex receiver touch", UINPUT_MAX_NAME_SIZE - 1);
    // Order matters: the capabilities and the identity must be in place before UI_DEV_CREATE,
    // which fixes them for the life of the device.
    call(UI_DEV_SETUP, reinterpret_cast<uintptr_t>(&setup));
    call(UI_DEV_CREATE, 0);
    if (!ok) {
        // Saved first, because close() and the string work may change errno.
        const int err = errno;
        ::close(fd);
        return fail(QStringLiteral("%1: set-up refused (%2)").arg(options.path, QString::fromLocal8Bit(strerror(err))));
    }
    return std::unique_ptr<UinputTouch>(new UinputTouch(fd, io, screen));
}

UinputTouch::UinputTouch(int f, UinputIoctl ioctl, const QSize& s) : fd(f), io(std::move(ioctl)), screen(s) {}

UinputTouch::~UinputTouch()
{
    // Nothing may stay touching once the device goes.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (trackingIds[slot] < 0)
            continue;
        selectSlot(slot);
        send(EV_ABS, ABS_MT_TRACKING_ID, -1);
        trackingIds[slot] = -1;
    }
    // Sends BTN_TOUCH 0 and the report, so readers see the lifts before the device disappears.
    flush();
    io(fd, UI_DEV_DESTROY, 0);
    ::close(fd);
}

int UinputTouch::activeContacts() const
{
    int n = 0;
    for (int id : trackingIds)
        n += id >= 0 ? 1 : 0;
    return n;
}

void UinputTouch::send(uint16_t type, uint16_t code, int32_t value)
{
    input_event ev {};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    // A full queue drops the event, like a busy touchscreen; never block the caller.
    const ssize_t n = ::write(fd, &ev, sizeof ev);
    (void)n;
    pending = true;
}

// In the slot protocol a contact event applies to the slot named last, so this must come before
// each of them. currentSlot starts at -1, so the first contact names its slot even when that is 0.
void UinputTouch::selectSlot(int slot)
{
    if (slot == currentSlot)
        return;
    send(EV_ABS, ABS_MT_SLOT, slot);
    currentSlot = slot;
}

void UinputTouch::flush()
{
    // BTN_TOUCH stands for all slots together: lifting one of two fingers leaves it at 1 and sends
    // nothing.
    const bool anyDown = activeContacts() > 0;
    if (anyDown != touching) {
        send(EV_KEY, BTN_TOUCH, anyDown ? 1 : 0);
        touching = anyDown;
    }
    // The single-touch axes follow the first contact down.
    for (int slot = 0; slot < kSlots && anyDown; ++slot) {
        // The lowest occupied slot is taken. When slot 0 lifts while slot 1 stays down, ABS_X and
        // ABS_Y go over to slot 1's position.
        if (trackingIds[slot] < 0)
            continue;
        if (lastX[slot] != singleX) {
            send(EV_ABS, ABS_X, lastX[slot]);
            singleX = lastX[slot];
        }
        if (lastY[slot] != singleY) {
            send(EV_ABS, ABS_Y, lastY[slot]);
            singleY = lastY[slot];
        }
        break;
    }
    if (pending)
        send(EV_SYN, SYN_REPORT, 0);
    // Cleared after the report, since send() sets it for the SYN_REPORT as well.
    pending = false;
}

void UinputTouch::inject(const TouchContact* contacts, int count)
{
    for (int i = 0; i < count; ++i) {
        const TouchContact& c = contacts[i];
        // Compared as unsigned before the cast, so a huge id cannot turn into a negative slot
        // index.
        if (c.id >= uint32_t(kSlots))
            continue;
        const int slot = int(c.id);
        // Keeps positions within the declared axes: on a 1920 pixel wide screen, 2500 becomes 1919
        // and -3 becomes 0.
        const int x = qBound(0, c.x, screen.width() - 1);
        const int y = qBound(0, c.y, screen.height() - 1);
        if (c.pointerFlags == POINTER_DOWN) {
            // A second down on a contact already down moves it.
            if (trackingIds[slot] < 0) {
                selectSlot(slot);
                trackingIds[slot] = nextTrackingId;
                // Wraps from 65535 to 0, so an id never turns negative, which would mean a lift.
                nextTrackingId = (nextTrackingId + 1) % (kMaxTrackingId + 1);
                send(EV_ABS, ABS_MT_TRACKING_ID, trackingIds[slot]);
                // -1 lies outside the clamped range, so both coordinates of a new contact are sent
                // below, even where the slot's previous contact was at the same place.
                lastX[slot] = lastY[slot] = -1;
            }
        } else if (c.pointerFlags == POINTER_UP) {
            if (trackingIds[slot] >= 0) {
                selectSlot(slot);
                send(EV_ABS, ABS_MT_TRACKING_ID, -1);
                trackingIds[slot] = -1;
            }
            // The position that comes with a lift is not reported.
            continue;
        } else if (c.pointerFlags != POINTER_UPDATE || trackingIds[slot] < 0) {
            continue;  // an update of a contact that is not down
        }
        if (x != lastX[slot]) {
            selectSlot(slot);
            send(EV_ABS, ABS_MT_POSITION_X, x);
            lastX[slot] = x;
        }
        if (y != lastY[slot]) {
            selectSlot(slot);
            send(EV_ABS, ABS_MT_POSITION_Y, y);
            lastY[slot] = y;
        }
    }
    flush();
}

}  // namespace platform
