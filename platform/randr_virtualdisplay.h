#pragma once
// The virtual display on X11. Where the server has a CRTC to spare behind a
// disconnected output, plugging in adds a mode of our own to that output and
// shows it right of the primary monitor, growing the screen: a real output
// that the pointer and windows can reach. Elsewhere RandR 1.5 declares a
// logical monitor over the grown area, which X keeps the pointer out of.
// Plugging out undoes either and gives back the screen size and primary.
#include "platform/virtualdisplay.h"

#include <QRect>
#include <QSize>
#include <cstdint>

namespace platform {

class RandrVirtualDisplay : public VirtualDisplayDriver {
public:
    // Whether this display can take a virtual monitor: RandR 1.5 and room to
    // grow the screen (or our monitor is already there).
    static bool supported();

    bool available() const override;
    bool open() override;
    void close() override;
    bool plugIn(const QByteArray& edid) override;
    bool plugOut() override;
    // RandR lists the monitor itself; nothing to add to its count.
    int pluggedMonitors() const override { return 0; }
    bool queryDisplayConfig() override;
    void extendTo(int width, int height) override;
    void applyStoredSettings() override;
    bool logicalOnly() const override { return onlyLogical; }

private:
    void rememberLayout(const QSize& screen, const QSize& screenMm, uint32_t primary);

    bool pendingPlugIn = false;
    bool edidNoted = false;
    QSize savedScreen;      // the screen's size before the plug-in
    QSize savedScreenMm;
    uint32_t savedPrimary = 0;  // the primary output before the plug-in
    bool primarySaved = false;
    bool onlyLogical = false;
};

} // namespace platform
