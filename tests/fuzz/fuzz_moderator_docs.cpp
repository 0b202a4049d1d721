// The moderator documents the main window reads itself: client lists and
// request lines, and client names made fit to show.
#include "fuzz_common.h"
#include "moderator_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    fuzz::readModeratorText(text);
    return 0;
}
