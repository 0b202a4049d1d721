/*
 * Tracks what injected input leaves pressed and meters wheel movement. HeldInput folds key, mouse
 * and touch messages into a set and two bit masks, from which buttonUpFlags derives the matching
 * ups. WheelLimiter spends a budget that refills with time and remembers in clipped whether it cut
 * anything.
 */
#include "link/reverse_limits.h"

#include "platform/input_injector.h"

#include <QtGlobal>

void HeldInput::key(quint32 keysym, bool release)
{
    // Releases are taken even at the limit, so a full set can drain.
    if (release)
        keys.remove(keysym);
    else if (keys.size() < kMaxKeys)
        keys.insert(keysym);
}

void HeldInput::mouse(uint32_t flags)
{
    using namespace platform;
    const struct {
        uint32_t down, up;
    } pairs[] = {{MOUSE_LEFTDOWN, MOUSE_LEFTUP}, {MOUSE_RIGHTDOWN, MOUSE_RIGHTUP}, {MOUSE_MIDDLEDOWN, MOUSE_MIDDLEUP}};
    for (const auto& p : pairs) {
        // A down with its up in one event is a click: nothing stays held.
        if (flags & p.up)
            buttons &= ~p.down;
        else if (flags & p.down)
            buttons |= p.down;
    }
}

void HeldInput::touch(int contact, bool down)
{
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined.
    if (contact < 0 || contact > 31)
        return;
    if (down)
        contacts |= 1u << contact;
    else
        contacts &= ~(1u << contact);
}

uint32_t HeldInput::buttonUpFlags() const
{
    using namespace platform;
    uint32_t up = 0;
    if (buttons & MOUSE_LEFTDOWN)
        up |= MOUSE_LEFTUP;
    if (buttons & MOUSE_RIGHTDOWN)
        up |= MOUSE_RIGHTUP;
    if (buttons & MOUSE_MIDDLEDOWN)
        up |= MOUSE_MIDDLEUP;
    return up;
}

void HeldInput::clear()
{
    keys.clear();
    buttons = 0;
    contacts = 0;
}

int WheelLimiter::allow(int amount, uint32_t nowMs)
{
    const int64_t perSecond = int64_t(kMaxNotchesPerSecond) * kNotch;
    if (started) {
        // Refill in proportion to the time passed, up to one second's worth.
        const uint32_t since = nowMs - last;
        // After 50 ms, 50 * 7200 / 1000 gives back 360 units, three notches.
        budget = qMin<int64_t>(perSecond, budget + int64_t(since) * perSecond / 1000);
    }
    started = true;
    last = nowMs;
    const int64_t perMessage = int64_t(kMaxNotchesPerMessage) * kNotch;
    int64_t want = qBound<int64_t>(-perMessage, int64_t(amount), perMessage);
    const int64_t size = want < 0 ? -want : want;
    const int64_t granted = qMin(size, budget);
    budget -= granted;
    // With a full budget, -3000 is bounded to -1200 and 1200 is granted; that differs from 3000,
    // so clipped is set. Widening before negating keeps the smallest int from overflowing.
    if (granted != int64_t(amount < 0 ? -int64_t(amount) : int64_t(amount)))
        clipped = true;
    return int(want < 0 ? -granted : granted);
}

bool WheelLimiter::takeClipped()
{
    const bool was = clipped;
    clipped = false;
    return was;
}
