#pragma once
// A 3840 × 1920 planar 16-bit RGB frame with some texture, the size the renderer works on, and the
// reference every image pass is measured against: an in-place read-modify-write of the same planes.

#include <cstdint>
#include <vector>

#include "tests/ZelvoIQ_QMR/support/ImageFixtures.h"

namespace iqbench {

inline constexpr uint16_t kWidth = 3840;
inline constexpr uint16_t kHeight = 1920;

inline std::vector<uint16_t> makeFrame() { return iqtest::texturedPlanarImage(kHeight, kWidth); }

}  // namespace iqbench
