#pragma once
// Catches the fatal errors of the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT and uncaught C++ exceptions) and leaves a crash dump in the data
// folder, a crash log under <documents>/Trelvo_Log/ and, when a crash-log
// server is set (see crashsettings.h), an upload of the crash log. The
// process then ends by the same signal (SIGABRT for an uncaught exception).
//
// Error codes in the crash log, mapped from the signal:
//   C0000005 access violation (SIGSEGV)     C00000FD stack overflow (SIGSEGV)
//   C0000006 bus error (SIGBUS)             80000002 misaligned access (SIGBUS)
//   C0000094 integer divide by zero         C0000095 integer overflow
//   C000008E..C0000093 floating-point faults (SIGFPE)
//   C000001D illegal instruction            C0000096 privileged instruction
//   40000015 abort() (SIGABRT)              E06D7363 uncaught C++ exception
// Flags are 00000000 for a fault the processor reported and 00000001 when
// the program raised it itself (abort, uncaught exception, a sent signal).
//
// Only what is safe in a crashed process runs in the handler: the call
// stack is captured as raw addresses and the dump is written with plain
// system calls. A forked copy of the process resolves the stack, writes the
// crash log and then becomes the uploader (lumivex-crashreport, next to the
// program); the handler waits for it at most kReportLimitMs.
#include <cstdint>

void installUnhandledExceptionFilter();

// Gives the calling thread its own reserve stack for the handler, so that
// a stack overflow in that thread is reported too (the main thread gets
// one from installUnhandledExceptionFilter). Released when the thread ends.
void installCrashStackForThisThread();

// Re-reads the folders and the settings path; done by itself when the
// application object is made and when its name changes.
void refreshCrashPaths();

constexpr int kReportLimitMs = 8000;

// The crash code of a signal (si_code given), as listed above.
std::uint32_t crashCodeForSignal(int signal, int signalCode, bool stackOverflow);
