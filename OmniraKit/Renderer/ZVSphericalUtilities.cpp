/*
 * Works out equirectangular sizes by plain arithmetic and keeps no state.
 */
#include "OmniraKit/Renderer/ZVSphericalUtilities.h"

#include <cstdint>
#include <climits>

platform::Size ZVSphericalUtilities::erpSizeFromCubeMapWidth(double width) { return {4 * width, 2 * width}; }

platform::Size ZVSphericalUtilities::maxWorkingERPTextureSizeForFisheyeHeight(double height) {
  const float h = static_cast<float>(height);
  if (!(h > 0)) return {0, 0};  // no fisheye: also keeps a NaN out of the integer conversion
  const float scaled = h * 2.0f * 0.95f + 63.0f;
  const auto raw = scaled < 2147483520.0f ? static_cast<int32_t>(scaled) : INT32_MAX;
  // Height 1000 gives 1900 + 63 = 1963, masked to 1920: adding 63 first makes the mask round up to
  // a multiple of 64.
  const int32_t width = raw & 0xFFC0;
  return {static_cast<double>(width), static_cast<double>(width / 2)};
}
