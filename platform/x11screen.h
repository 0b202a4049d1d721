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

// The layout as a watcher thread last read it: it listens for RandR changes
// and asks the server again after one arrived, and otherwise four times a
// second (logical monitors change without an event), so calling this once
// per frame is cheap and takes nothing from the heap. Until its first
// reading, the calling thread asks on a connection of its own. False when no
// display can be opened.
// fresh: ask the server now (on the calling thread's connection).
bool currentScreenLayout(ScreenLayout* layout, bool fresh = false);

} // namespace platform

namespace platform {

// The RandR monitor that the virtual-display backend adds beside the primary,
// and the name of the mode it puts on a spare CRTC.
constexpr const char* kVirtualMonitorName = "LUMIVEX-VIRTUAL";

// The geometry of the RandR monitor of that name; empty when there is none.
QRect namedMonitorRect(const char* name);

// Where the virtual monitor lies: the CRTC that shows our mode, or the
// logical monitor of our name; empty when neither is plugged in.
QRect virtualMonitorRect();

} // namespace platform
