// The state channel's text in pieces: the stop word across reads, and the
// log summary of each read.
#include "fuzz_common.h"
#include "link/state_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StateTextScanner scanner;
    for (const QByteArray& piece : fuzz::pieces(data, size)) {
        (void)scanner.feed(piece);
        (void)StateTextScanner::summary(piece);
    }
    return 0;
}
