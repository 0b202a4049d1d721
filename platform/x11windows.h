#pragma once
// Top-level application windows of the X display: which ones a user can
// share, their titles, icons, frames and state, and a grabber that renders
// one of them (frame included) even while others cover it.
//
// Window ids are client windows as the window manager lists them
// (_NET_CLIENT_LIST_STACKING); without a window manager, the mapped
// children of the root window. Every request is a checked xcb request, so a
// window that disappears at any moment gives an error reply, never an exit.
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform {

using WindowId = unsigned long;

struct WindowInfo {
    WindowId id = 0;
    QString title;
    QImage icon; // null when the window has none
};

// Shareable windows, topmost first: normal top-level windows that are shown
// or minimised; not `exclude`, not transient dialogs, docks, desktops, tool
// windows, menus or other helper types, not hidden ones.
std::vector<WindowInfo> shareableWindows(WindowId exclude);

// The root window (stands for the whole desktop).
WindowId desktopWindow();
// The full title (_NET_WM_NAME, else WM_NAME); empty when gone.
QString windowTitle(WindowId window);
// The icon nearest to `preferred` pixels from _NET_WM_ICON; null when none.
QImage windowIcon(WindowId window, int preferred);
// The window's outer frame in root coordinates; empty when it is gone.
QRect windowFrameRect(WindowId window);
bool windowExists(WindowId window);
// WM_STATE Iconic or _NET_WM_STATE_HIDDEN.
bool windowMinimized(WindowId window);
// Brings a window back and raises it (_NET_ACTIVE_WINDOW; a map request
// without a window manager); a minimised one is waited for, up to 3 s,
// until it is no longer minimised. False when it is gone.
bool activateWindow(WindowId window);

// Picks the entry nearest to `preferred` from _NET_WM_ICON data (pairs of
// width, height and width * height ARGB words). Entries whose sizes do not
// fit the data are rejected. Exposed for tests.
QImage iconFromNetWmIcon(const uint32_t* data, size_t words, int preferred);

// A title property's bytes as text: UTF-8 for _NET_WM_NAME and UTF8_STRING,
// else Latin-1 (WM_NAME as STRING). At most kMaxTitleBytes are read.
// Exposed for tests.
constexpr int kMaxTitleBytes = 64 * 1024;
QString titleFromProperty(const char* data, int size, bool utf8);

// Renders one window through XComposite, with its frame, into a BGRX buffer
// of the frame's size when the grabber was made.
class X11WindowGrabber {
public:
    explicit X11WindowGrabber(WindowId window);
    ~X11WindowGrabber();
    X11WindowGrabber(const X11WindowGrabber&) = delete;
    X11WindowGrabber& operator=(const X11WindowGrabber&) = delete;

    bool isValid() const { return !pixels.empty(); }
    QString errorText() const { return error; }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    unsigned char* buffer() { return pixels.empty() ? nullptr : pixels.data(); }
    int bufferSize() const { return static_cast<int>(pixels.size()); }
    // False when the window cannot be rendered now (gone, minimised, resized).
    bool grab(bool drawCursor);

    // Largest side a shared window may have (bigger ones are not captured).
    static constexpr int kMaxSide = 8192;

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::vector<unsigned char> pixels;
    int frameWidth = 0;
    int frameHeight = 0;
    QString error;
};

} // namespace platform
