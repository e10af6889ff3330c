#include "OmniraKit/Renderer/ZVRendererPunch.h"

#include <algorithm>

void ZVRendererPunch::setFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix, uint64_t aspectRatio) {
  punchData_.fovs[0] = fov;
  punchData_.cameraRotations[0] = cameraRotationMatrix;
  punchData_.sampleCount = 1;
  aspectRatio_ = aspectRatio;
}

void ZVRendererPunch::setMotion(const std::vector<ZVRendererMotionSample>& motion, int32_t sampleCount,
                                uint64_t aspectRatio) {
  const int32_t count = std::clamp<int32_t>(std::min<int64_t>(sampleCount, int64_t(motion.size())), 0,
                                            kZVRendererPunchMaxSamples);
  for (int32_t i = 0; i < count; ++i) {
    punchData_.fovs[i] = motion[i].fov;
    punchData_.cameraRotations[i] = motion[i].rotation;
  }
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
