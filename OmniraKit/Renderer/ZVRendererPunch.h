#pragma once
// The view one tick renders: up to 33 field-of-view and camera-rotation samples (one for a single
// view, 2 to 33 for a motion-blur run, 0 for a simple render without view parameters) and the
// punch aspect code. A plain value for one thread at a time.
#include <array>
#include <memory>
#include <cstdint>
#include <vector>
#include "platform/gpu/SIMD.h"
#include "platform/ui/Geometry.h"

inline constexpr int32_t kZVRendererPunchMaxSamples = 33;

struct ZVRendererPunchData {
  std::array<float, kZVRendererPunchMaxSamples> fovs{};
  std::array<platform::simd_float4x4, kZVRendererPunchMaxSamples> cameraRotations{};
  int32_t sampleCount = 0;
};

// One sample of a motion-blur run: the rotation, then the field of view.
struct ZVRendererMotionSample {
  platform::simd_float4x4 rotation;
  float fov = 0;
};

class ZVRendererPunchDescription {};

class ZVRendererPunch {
 public:
  // Sample 0, count 1; later samples keep their values.
  void setFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix, uint64_t aspectRatio);
  // The first `sampleCount` samples (at most 33 are stored: a longer run is cut to 33).
  void setMotion(const std::vector<ZVRendererMotionSample>& motion, int32_t sampleCount, uint64_t aspectRatio);
  void simpleRenderWithAspectRatio(uint64_t aspectRatio);

  const ZVRendererPunchData& punchData() const { return punchData_; }
  void setPunchData(const ZVRendererPunchData& data) { punchData_ = data; }
  uint64_t aspectRatio() const { return aspectRatio_; }
  void setAspectRatio(uint64_t aspectRatio) { aspectRatio_ = aspectRatio; }
  const std::shared_ptr<ZVRendererPunchDescription>& punchDescription() const { return punchDescription_; }
  void setPunchDescription(std::shared_ptr<ZVRendererPunchDescription> d) { punchDescription_ = std::move(d); }

  // Width over height of a punch aspect code (1 to 6); `screenLandscapeAspectRatio` for any other.
  static double aspectRatioOfCode(uint64_t code, double screenLandscapeAspectRatio);

  // The punch view's range values for an aspect code. The cached pair (from the last call that
  // worked them out) is reused while its code is the same and its X is not 0; otherwise they are
  // worked out from the code's ratio, fitted to the window when `useScreenSize`, and `computed`
  // tells the caller to keep `values` with the code. Every renderer's punch goes through here.
  struct RangeValues {
    float x = 0, y = 0;
    bool computed = false;
    platform::Size values;  // x and y before narrowing, for the cache
  };
  static RangeValues punchRangeValues(uint64_t aspectCode, bool useScreenSize, double screenLandscapeAspectRatio,
                                      uint64_t cachedAspectCode, platform::Size cachedValues);

 private:
  ZVRendererPunchData punchData_;
  uint64_t aspectRatio_ = 0;
  std::shared_ptr<ZVRendererPunchDescription> punchDescription_;
};
