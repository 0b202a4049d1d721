#pragma once
// A reserve stack for signal handlers on the calling thread, so that a
// stack overflow there can still be reported. Every thread the program
// starts calls this first; the main thread's comes with the crash handler.
// Released when the thread ends. Calling it again on a thread does nothing.
namespace platform {
void installThreadReserveStack();

// One function the crash handler runs in its forked copy before it writes
// the crash log (null: none). Set it from one place only.
void setCrashCleanup(void (*cleanup)());
void runCrashCleanup();
}
