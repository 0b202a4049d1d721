#pragma once
// Whether translucent windows are composed over what lies below them. On X11
// that needs a compositing manager; without one a translucent window shows
// its empty pixels black, and callers draw an opaque stand-in instead.
namespace platform {

// True when the display composes translucent windows: on X11, a compositing
// manager owns the _NET_WM_CM_S<screen> selection. Asks the server each call
// (one round trip), since the manager can start or stop at any time. Other
// windowing systems compose by themselves: true.
bool translucentWindowsComposed();

} // namespace platform
