#pragma once
// The monitors of the X display, as the capture code needs them: the primary
// one, the others, and the box around all of them.
#include <QRect>

namespace platform {

struct ScreenLayout {
    enum { MaxMonitors = 16 };
    int count = 0;             // 0: no display, or no monitor enabled right now
    int primary = 0;           // index of the primary monitor
    QRect monitors[MaxMonitors];
    QRect virtualDesktop;      // bounding box of every monitor

    QRect primaryRect() const { return count > 0 ? monitors[primary] : QRect(); }
    // The first monitor that is not the primary one; empty when there is none.
    QRect extendedRect() const;
};

// Reads the layout on an X connection private to the calling thread. The
// connection listens for RandR changes and asks the server again after one
// arrived, and otherwise at most four times a second (logical monitors
// change without an event), so calling this once per frame is cheap.
// False when no display can be opened.
// fresh: ask the server now, whatever the cache holds.
bool currentScreenLayout(ScreenLayout* layout, bool fresh = false);

} // namespace platform

namespace platform {

// The RandR monitor that the virtual-display backend adds beside the primary.
constexpr const char* kVirtualMonitorName = "LUMIVEX-VIRTUAL";

// The geometry of the RandR monitor of that name; empty when there is none.
QRect namedMonitorRect(const char* name);

} // namespace platform
