#pragma once
// Whether the desktop composites windows, so that a translucent window shows
// what lies behind it. Plain X sessions and many lightweight window managers
// run without a compositing manager; there the translucent parts of a window
// show black.

namespace platform {

// On X11: a compositing manager owns the _NET_WM_CM_S<screen> selection of
// the program's screen (tracked by Qt as it changes). Elsewhere (Wayland,
// offscreen rendering) windows are always composited: true.
bool compositingManagerRunning();

}  // namespace platform
