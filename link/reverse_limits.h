#pragma once
// Guards for input that people at the receiver inject here: what they hold
// down (so it can be let go when the channel ends) and how fast they scroll.
#include <QSet>
#include <cstdint>

// Keys and mouse buttons pressed through reverse control and not released yet.
class HeldInput {
public:
    // A key message: press or release of a keysym.
    void key(quint32 keysym, bool release);
    // Mouse event flags as injected: downs are held until their ups.
    void mouse(uint32_t flags);
    // Touch contacts in contact (bit per contact).
    void touch(int contact, bool down);

    bool empty() const { return keys.isEmpty() && buttons == 0 && contacts == 0; }
    QSet<quint32> heldKeys() const { return keys; }
    // Up flags for every held button (0 when none).
    uint32_t buttonUpFlags() const;
    unsigned heldContacts() const { return contacts; }
    void clear();

    // More keys than a keyboard has cannot be held; the rest is not tracked.
    static constexpr int kMaxKeys = 256;

private:
    QSet<quint32> keys;
    uint32_t buttons = 0;  // the *DOWN flags
    unsigned contacts = 0;
};

// Limits scrolling: a message may scroll at most kMaxNotchesPerMessage
// notches and all messages together at most kMaxNotchesPerSecond, so a flood
// from the receiver cannot keep the desktop scrolling.
class WheelLimiter {
public:
    static constexpr int kNotch = 120;
    static constexpr int kMaxNotchesPerMessage = 10;
    static constexpr int kMaxNotchesPerSecond = 60;

    // The part of `amount` (wheel units, 120 a notch) that may be injected at
    // time `nowMs` (a wrapping millisecond clock).
    int allow(int amount, uint32_t nowMs);
    // Whether anything was cut since the last call (for a log line).
    bool takeClipped();

private:
    int64_t budget = int64_t(kMaxNotchesPerSecond) * kNotch;
    uint32_t last = 0;
    bool started = false;
    bool clipped = false;
};
