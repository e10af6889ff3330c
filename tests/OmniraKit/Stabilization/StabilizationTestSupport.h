// Helpers shared by the stabilization tests: orientations from axis and angle, a deterministic
// shaky camera path, and the configuration that the media-input code passes to the smoother.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Lullex.h"

namespace stabilization_test {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegree = static_cast<float>(kPi / 180.0);

inline qzquat axisAngle(double ax, double ay, double az, double radians) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double s = std::sin(radians / 2) / n;
  return {static_cast<float>(std::cos(radians / 2)), static_cast<float>(ax * s), static_cast<float>(ay * s),
          static_cast<float>(az * s)};
}

// The rotation angle between two orientations, in radians.
inline double angleBetween(qzquat a, qzquat b) {
  // The relative rotation b ⊗ a*, in double, measured by atan2 (accurate for small angles too).
  const double w = double(b.w) * a.w + double(b.x) * a.x + double(b.y) * a.y + double(b.z) * a.z;
  const double x = -double(b.w) * a.x + double(b.x) * a.w - double(b.y) * a.z + double(b.z) * a.y;
  const double y = -double(b.w) * a.y + double(b.x) * a.z + double(b.y) * a.w - double(b.z) * a.x;
  const double z = -double(b.w) * a.z - double(b.x) * a.y + double(b.y) * a.x + double(b.z) * a.w;
  return 2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w));
}

inline LullexFrame frameOf(qzquat q) { return {q, q, q, {q, q}}; }

// A small deterministic generator, the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  double uniform() {  // [0, 1)
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
  }
  double symmetric() { return 2.0 * uniform() - 1.0; }

 private:
  uint64_t state_;
};

// A camera that pans slowly about y and shakes about all three axes by up to `shake` radians.
inline std::vector<qzquat> shakyPath(int frames, double shake, uint64_t seed, double panPerFrame = 0.002) {
  Random random(seed);
  std::vector<qzquat> path;
  double sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < frames; ++i) {
    sx = 0.6 * sx + 0.4 * shake * random.symmetric();
    sy = 0.6 * sy + 0.4 * shake * random.symmetric();
    sz = 0.6 * sz + 0.4 * shake * random.symmetric();
    const qzquat pan = axisAngle(0, 1, 0, panPerFrame * i);
    const qzquat jitter = axisAngle(1, 0, 0, sx) * axisAngle(0, 1, 0, sy) * axisAngle(0, 0, 1, sz);
    path.push_back(jitter * pan);
  }
  return path;
}

// The defaults of the in-system caller for 2^levels frames per operating sample.
inline LullexConfig defaultConfig(uint32_t levels) {
  LullexConfig c{};
  c.iterations = 50;
  c.strength = 0.25f;
  c.globalBlend = 0.5f;
  c.fineTargetWeight = 0.0f;
  c.restMode = 1;
  c.restHoldSeconds = 1.0f;
  c.trendToleranceDegrees = 1.0f;
  c.trendWindowSeconds = 2.0f;
  c.recenterGain = 0.1f;
  c.recenterRamp = 0.15f;
  c.outputStep = 1u << levels;
  c.windowLength = 30u << levels;
  return c;
}

// A cleared smoother context on the heap (it is tens of kilobytes).
inline std::unique_ptr<LullexContext> newContext() { return std::make_unique<LullexContext>(); }

// Streams a whole path through lullexStream and returns the smoothed orientations in order.
inline std::vector<qzquat> streamAll(LullexContext* ctx, const std::vector<qzquat>& path, uint32_t format = 0) {
  std::vector<qzquat> result;
  std::vector<qzquat> out(ctx->windowLength > 0 ? ctx->windowLength : 240);
  for (size_t i = 0; i < path.size(); ++i) {
    const LullexFrame frame = frameOf(path[i]);
    const int32_t r = lullexStream(ctx, &frame, nullptr, out.data(), format, i + 1 == path.size() ? 1 : 0);
    if (r < 0) return {};
    result.insert(result.end(), out.begin(), out.begin() + r);
  }
  return result;
}

}  // namespace stabilization_test
