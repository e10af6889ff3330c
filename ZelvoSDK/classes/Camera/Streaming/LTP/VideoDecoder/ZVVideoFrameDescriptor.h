#pragma once
// What travels with one access unit to the decoder besides its bytes.

#include <cstdint>

struct ZVVideoFrameDescriptor {
  // In 90 kHz ticks; -1 when the access unit had no PTS.
  int64_t presentationTimeStamp = -1;
  // Degrees: 0, 90, 180 or 270.
  uint64_t rotation = 0;
};
