/*
 * Releases the keys and the first three mouse buttons that the X server reports as down, over a
 * connection of its own, once armHeldInputRelease has registered it as crash cleanup. It acts only
 * while g_injectedInputHeld is set.
 */
#include "platform/input_release.h"

#include "platform/reserve_stack.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform {

std::atomic<bool> g_injectedInputHeld{false};

void armHeldInputRelease()
{
    setCrashCleanup(&releaseAllHeldInput);
}

void releaseAllHeldInput()
{
    if (!g_injectedInputHeld.load())
        return;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    // X keycodes start at 8. Code 38 is bit 6 of byte 4.
    for (int code = 8; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            XTestFakeKeyEvent(d, unsigned(code), False, CurrentTime);
    }
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const unsigned buttonMasks[] = {Button1Mask, Button2Mask, Button3Mask};
    for (unsigned b = 0; b < 3; ++b) {
        if (mask & buttonMasks[b])
            XTestFakeButtonEvent(d, b + 1, False, CurrentTime);
    }
    // Waits until the server has processed the releases.
    XSync(d, False);
    XCloseDisplay(d);
}

}  // namespace platform
