/*
 * Renders a flat or little-planet view of an equirectangular panorama by working backwards from
 * each output pixel. A pixel centre becomes a direction, the direction a longitude and latitude,
 * and these a bilinear sample of the panorama. The filter object only holds the image and the view
 * choice; outputImage passes them to the shared kernel, whose routine is reproject. Registration
 * happens at load time through the shared filter constructor.
 */
#include "OmniraKit/Renderer/Filters/EquirectangularToPunch.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "OmniraKit/Renderer/Filters/PunchFilterConstructor.h"
#include "OmniraKit/Renderer/Filters/ZVFilterClasses.h"

namespace {

using platform::image::FloatImage;
using platform::image::ImageKernel;
using platform::image::ImageKernelArgument;
using Arguments = std::span<const ImageKernelArgument>;

constexpr float kPi = std::numbers::pi_v<float>;

// Axes are +x right, +y up and +z straight ahead. The length need not be 1, since sampleDirection
// uses only ratios.
struct Direction {
  float x, y, z;
};

// Bilinear sample of the panorama at longitude (−π … π, 0 the middle column) and latitude (+π/2
// the top row): the columns wrap round, the rows stop at the poles.
void samplePanorama(const FloatImage& panorama, float longitude, float latitude, float* out) {
  const int64_t w = panorama.width(), h = panorama.height();
  // The half pixel puts sample positions at pixel centres: in a panorama 8 wide, longitude 0 gives
  // 0.5 · 8 − 0.5 = 3.5, midway between columns 3 and 4.
  const float fx = (longitude / (2 * kPi) + 0.5f) * static_cast<float>(w) - 0.5f;
  const float fy = std::clamp((0.5f - latitude / kPi) * static_cast<float>(h) - 0.5f, 0.0f, static_cast<float>(h - 1));
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  // The remainder of a negative number is negative in C++, hence the added w: column −1, reached
  // at the left edge, becomes w − 1 and blends with column 0 across the seam.
  const auto wrap = [w](int64_t x) { return ((x % w) + w) % w; };
  const int64_t x0 = wrap(static_cast<int64_t>(x0f)), x1 = wrap(x0 + 1);
  const int64_t y0 = static_cast<int64_t>(y0f), y1 = std::min(y0 + 1, h - 1);
  const float* r0 = panorama.row(y0);
  const float* r1 = panorama.row(y1);
  for (int c = 0; c < 4; ++c) {
    const float top = r0[x0 * 4 + c] + (r0[x1 * 4 + c] - r0[x0 * 4 + c]) * ax;
    const float bottom = r1[x0 * 4 + c] + (r1[x1 * 4 + c] - r1[x0 * 4 + c]) * ax;
    out[c] = top + (bottom - top) * ay;
  }
}

void sampleDirection(const FloatImage& panorama, Direction d, float* out) {
  const float longitude = std::atan2(d.x, d.z);
  // Taking atan2 against the horizontal length stays defined at the poles, where that length is 0.
  const float latitude = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  samplePanorama(panorama, longitude, latitude, out);
}

// Pinhole view along +z, 90° across, square pixels; +y up.
Direction punchDirection(float px, float py, float width, float height) {
  // For 90° the half width is tan 45° = 1. The vertical range shrinks by height / width, so a 2:1
  // picture spans ±0.5 and pixels stay square.
  const float half = std::tan(EquirectangularToPunch::kPunchHorizontalFieldOfView / 2);
  return {(2 * px / width - 1) * half, (1 - 2 * py / height) * half * height / width, 1};
}

// Stereographic view from the zenith down: the nadir at the centre, straight ahead below it,
// the horizon at kLittlePlanetHorizonRadius of the distance to the nearer edge.
Direction littlePlanetDirection(float px, float py, float width, float height) {
  // In a 400 × 200 picture the scale is 100 · 0.5 = 50 pixels. The nearer edge is then at r = 2,
  // an angle of about 127° from the nadir, or 37° above the horizon.
  const float scale = std::min(width, height) / 2 * EquirectangularToPunch::kLittlePlanetHorizonRadius;
  const float dx = (px - width / 2) / scale, dy = (py - height / 2) / scale;
  const float r = std::sqrt(dx * dx + dy * dy);
  // Angle from the nadir: r = tan(θ / 2), so r = 1 is the horizon.
  const float theta = 2 * std::atan(r);
  // The exact centre has no bearing and would divide 0 by 0 below. Pixel centres fall on it when
  // both sizes are odd.
  if (r == 0) return {0, -1, 0};
  // Dividing by r turns (dx, dy) into a bearing, and sin θ gives it the right horizontal length,
  // so the result has length 1.
  const float s = std::sin(theta) / r;
  return {dx * s, -std::cos(theta), dy * s};
}

void reproject(Arguments a, FloatImage& destination) {
  const auto panorama = ImageKernel::image(a, 0);
  // An empty panorama would make the column wrap divide by zero; the destination is left as it was
  // given.
  if (!panorama || panorama->empty()) return;
  const bool littlePlanet = ImageKernel::number(a, 1) != 0;
  const auto width = static_cast<float>(destination.width()), height = static_cast<float>(destination.height());
  for (int64_t y = 0; y < destination.height(); ++y) {
    float* row = destination.row(y);
    for (int64_t x = 0; x < destination.width(); ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      sampleDirection(*panorama,
                      littlePlanet ? littlePlanetDirection(px, py, width, height) : punchDirection(px, py, width, height),
                      row + x * 4);
    }
  }
}

// The library's own registration, when it loads.
[[maybe_unused]] const bool kRegistered = (EquirectangularToPunch::registerFilter(), true);

}  // namespace

void EquirectangularToPunch::registerFilter() {
  static std::once_flag once;
  // Both the load-time registration and direct calls come through here, from whichever thread, so
  // the flag lets just one of them register.
  std::call_once(once, [] {
    ZVRegisterFilterClass(kEquirectangularToPunchName, PunchFilterConstructor::constructor(),
                          "Equirectangular To Punch");
  });
}

const ImageKernel& EquirectangularToPunch::filterKernel() {
  static const ImageKernel kernel(std::string(kEquirectangularToPunchName) + "Mac", reproject);
  return kernel;
}

// Keys other than this filter's two go on to the base class, and value() mirrors that, so a key
// added to one needs adding to the other.
void EquirectangularToPunch::setValue(std::string_view key, platform::Value value) {
  if (key == kEquirectangularToPunchInputImageKey)
    inputImage_ = imageFrom(value);
  else if (key == kEquirectangularToPunchLittlePlanetKey)
    littlePlanet_ = value.toBool();
  else
    ImageFilter::setValue(key, std::move(value));
}

platform::Value EquirectangularToPunch::value(std::string_view key) const {
  if (key == kEquirectangularToPunchInputImageKey) return imageValue(inputImage_);
  if (key == kEquirectangularToPunchLittlePlanetKey) return platform::Value(littlePlanet_);
  return ImageFilter::value(key);
}

std::shared_ptr<const FloatImage> EquirectangularToPunch::outputImage() {
  if (!inputImage_ || inputImage_->empty()) return nullptr;
  // The order is fixed by reproject, which reads argument 0 as the image and treats any nonzero
  // argument 1 as little planet.
  const ImageKernelArgument arguments[] = {inputImage_, littlePlanet_ ? 1.0f : 0.0f};
  return filterKernel().apply(inputImage_->extent(), arguments);
}
