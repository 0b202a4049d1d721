/*
 * Folds the monotonic clock's seconds and nanoseconds into milliseconds, keeping the low 32 bits.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {
uint32_t tickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
}  // namespace platform
