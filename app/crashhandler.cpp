#include "app/crashhandler.h"

void installUnhandledExceptionFilter()
{
    // Filled in with the crash report work.
}
