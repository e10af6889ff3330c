#pragma once
// The reframing output shape handed to the keyframing player: an aspect code (1 square, 2 4:3,
// 3 and 4 16:9, 5 and 6 5:4) and whether it stands upright.
#include <cstdint>

struct KeyframingAspectRatio {
  uint64_t aspectRatio = 3;
  bool vertical = false;
  bool operator==(const KeyframingAspectRatio&) const = default;
};
