#pragma once
// The virtual display on X11: RandR 1.5 lets a client declare a logical
// monitor over any area of the screen. Plugging in enlarges the screen and
// declares a monitor of the requested size right of the primary one;
// plugging out removes it and gives the screen its old size back.
#include "platform/virtualdisplay.h"

#include <QRect>
#include <QSize>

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

private:
    bool pendingPlugIn = false;
    bool edidNoted = false;
    QSize savedScreen;      // the screen's size before the plug-in
    QSize savedScreenMm;
};

} // namespace platform
