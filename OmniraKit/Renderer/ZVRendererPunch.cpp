/*
 * Stores the samples of one tick's view in a fixed array and turns a punch aspect code into the
 * range values its view is drawn with. The setters write the sample count and the aspect code
 * together, and readers take the samples from the front of the array. The two static functions
 * touch no instance state, so the caller of punchRangeValues holds the cache and passes it in.
 */
#include "OmniraKit/Renderer/ZVRendererPunch.h"

#include <algorithm>
#include <cmath>

void ZVRendererPunch::setFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix, uint64_t aspectRatio) {
  punchData_.fovs[0] = fov;
  punchData_.cameraRotations[0] = cameraRotationMatrix;
  punchData_.sampleCount = 1;
  aspectRatio_ = aspectRatio;
}

void ZVRendererPunch::setMotion(const std::vector<ZVRendererMotionSample>& motion, int32_t sampleCount,
                                uint64_t aspectRatio) {
  // Bounded by the vector as well as by the 33 slots: a sampleCount of 40 with 10 entries stores
  // 10.
  const int32_t count = std::clamp<int32_t>(std::min<int64_t>(sampleCount, int64_t(motion.size())), 0,
                                            kZVRendererPunchMaxSamples);
  for (int32_t i = 0; i < count; ++i) {
    punchData_.fovs[i] = motion[i].fov;
    punchData_.cameraRotations[i] = motion[i].rotation;
  }
  // A zero or negative count is kept as given and copies no samples.
  punchData_.sampleCount = sampleCount <= 0 ? sampleCount : count;
  aspectRatio_ = aspectRatio;
}

void ZVRendererPunch::simpleRenderWithAspectRatio(uint64_t aspectRatio) {
  punchData_.sampleCount = 0;
  aspectRatio_ = aspectRatio;
}

double ZVRendererPunch::aspectRatioOfCode(uint64_t code, double screenLandscapeAspectRatio) {
  switch (code) {
    case 1: return 1.0;
    case 2: return 4.0 / 3.0;
    case 3:
    case 4: return 16.0 / 9.0;
    case 5:
    case 6: return 1.25;
    default: return screenLandscapeAspectRatio;
  }
}

ZVRendererPunch::RangeValues ZVRendererPunch::punchRangeValues(uint64_t aspectCode, bool useScreenSize,
                                                               double screenLandscapeAspectRatio,
                                                               uint64_t cachedAspectCode, platform::Size cachedValues) {
  RangeValues out;
  if (static_cast<float>(cachedValues.width) != 0 && cachedAspectCode == aspectCode) {
    out.x = static_cast<float>(cachedValues.width);
    out.y = static_cast<float>(cachedValues.height);
    return out;
  }
  const double screen = screenLandscapeAspectRatio;
  const double base = aspectRatioOfCode(aspectCode, screen);
  double rx = base, ry = 1;
  if (useScreenSize) {
    if (screen - 16.0 / 9.0 >= -0.001) {
      rx = screen;
    } else {
      // With a 4:3 window, code 6 (1.25) is within 0.1 and takes the window's 1.333, giving 1.333
      // by 1. Code 3 gives 1.778 by 1.333, and code 1 gives 1.333 by 1.
      const double v = std::abs(screen - base) < 0.1 ? screen : base;
      if (v >= screen) {
        rx = v;
        ry = v / screen;
      } else {
        rx = screen / v;
        ry = v;
      }
    }
  }
  out.x = static_cast<float>(rx);
  out.y = static_cast<float>(ry);
  out.computed = true;
  out.values = {rx, ry};
  return out;
}
