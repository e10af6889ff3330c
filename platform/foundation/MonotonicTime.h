#pragma once
// Monotonic clock ticks with their rate, in the manner of mach_absolute_time.

#include <cstdint>

namespace platform {

struct Timebase {
  uint32_t numerator;    // ticks × numerator / denominator = nanoseconds
  uint32_t denominator;  // 0 when the rate can't be read
};

uint64_t monotonicTicks();
Timebase monotonicTimebase();

}  // namespace platform
