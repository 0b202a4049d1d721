#pragma once
#include <cstdint>

namespace platform {
// Milliseconds since an arbitrary start, wrapping at 2^32 like the 32-bit
// tick counters callers compare with unsigned differences.
uint32_t tickCount();
}
