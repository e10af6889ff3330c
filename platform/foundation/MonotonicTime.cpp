/*
 * Reads the system's monotonic clock as one nanosecond count, so 2 s and 5 ns give 2000000005
 * ticks.
 */
#include "platform/foundation/MonotonicTime.h"

#include <time.h>

namespace platform {

uint64_t monotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// Ticks are nanoseconds already.
Timebase monotonicTimebase() { return {1, 1}; }

}  // namespace platform
