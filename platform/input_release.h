#pragma once
// The last act of a crashed program that injected input: let go of every
// key and mouse button the X server has down, over a connection of its own.
// Reverse control says when it holds something, so that a crash without
// injected input leaves the user's own keys alone.
#include <atomic>

namespace platform {
extern std::atomic<bool> g_injectedInputHeld;
// Registers releaseAllHeldInput as the crash clean-up (see reserve_stack.h).
void armHeldInputRelease();
void releaseAllHeldInput();
}  // namespace platform
