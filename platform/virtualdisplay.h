#pragma once
// The virtual display driver that adds an extended monitor. The driver is
// outside this program; this is the control side. Without a driver the
// control device cannot be opened and every command fails.
//
// Without a setting, the RandR backend is used where the X server has a
// spare CRTC or can take a logical monitor (platform/randr_virtualdisplay.h); LUMIVEX_VIRTUAL_DISPLAY=none
// forces "no driver".
// LUMIVEX_VIRTUAL_DISPLAY=record:<file> selects a recording stand-in that
// appends one line per command to <file> and counts the monitor it "plugged";
// a person can watch the extended mode work without a driver, and tests
// read the file.
#include <QByteArray>
#include <QString>

namespace platform {

class VirtualDisplayDriver {
public:
    virtual ~VirtualDisplayDriver() = default;
    // Whether a driver is installed at all.
    virtual bool available() const = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool plugIn(const QByteArray& edid) = 0;
    virtual bool plugOut() = 0;
    // Monitors this driver has added and that are still plugged in.
    virtual int pluggedMonitors() const = 0;
    // The display configuration steps after a plug-in / plug-out.
    virtual bool queryDisplayConfig() = 0;
    virtual void extendTo(int width, int height) = 0;
    virtual void applyStoredSettings() = 0;
    // Whether the monitor plugged in last is one that no output shows: X
    // keeps the pointer, and so all input, out of it.
    virtual bool logicalOnly() const { return false; }
};

// The driver chosen for this process (from the environment, once).
VirtualDisplayDriver& virtualDisplayDriver();

// Monitors attached: the RandR monitors (logical ones included) plus any
// the recording stand-in pretends to have added.
int monitorCount();

}  // namespace platform
