#pragma once
// Capture sources that live in units of their own (one application window,
// desktop duplication) plug in here, so the capture worker knows them only
// through these hooks. An unset hook means the source is not available.
// The process starts with the X11 window grabber and duplication; tests may
// replace them.
#include <QRect>

class IScreenGrabber;

// An X11 window id.
using NativeWindow = unsigned long;

// Largest side of a window the capture worker shares.
constexpr int kMaxWindowSide = 8192;

struct CaptureBackends {
    // Window mode: the window's outer rectangle in root coordinates (empty
    // when the window is gone), whether it is minimised, and its grabber.
    QRect (*windowRect)(NativeWindow window) = nullptr;
    bool (*windowMinimized)(NativeWindow window) = nullptr;
    IScreenGrabber* (*createWindowGrabber)(NativeWindow window) = nullptr;

    // Desktop duplication: whether it can run here, and a grabber for a
    // capture mode (0 the extended screen, 1 the primary screen).
    bool (*duplicationAvailable)() = nullptr;
    IScreenGrabber* (*createDuplicationGrabber)(int captureMode) = nullptr;
};

// Process-wide; set the hooks before the first cast starts.
CaptureBackends& captureBackends();
// The X11 hooks the process starts with.
CaptureBackends defaultCaptureBackends();
