#pragma once
// Catches fatal errors of the process and leaves a crash log and a dump.
void installUnhandledExceptionFilter();
