/*
 * Stitching runs in two stages here. outputImage flattens the images, output size and calibration
 * into a positional argument list and passes it with the output extent to one of two kernels. The
 * kernel's function rebuilds calibration records from that list by index, makes a
 * ZVFisheyeStitchMap from them and applies it to the destination. The two stages agree only
 * through those positions, so the list built in outputImage and the indices read in
 * stitchTwoImages or stitchSideBySide must change together. The inputs live in members, set
 * through typed setters or string keys.
 */
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilter.h"

#include <array>
#include <mutex>
#include <vector>

#include "OmniraKit/Renderer/Filters/ZVFisheyeStitchMap.h"
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilterConstructor.h"
#include "OmniraKit/Renderer/Filters/ZVFilterClasses.h"

namespace {

using platform::image::FloatImage;
using platform::image::ImageKernel;
using platform::image::ImageKernelArgument;
using Arguments = std::span<const ImageKernelArgument>;

float number(Arguments a, size_t i) { return ImageKernel::number(a, i); }

std::array<std::array<int64_t, 2>, 2> sizesOf(const FloatImage& a, const FloatImage& b) {
  return {{{a.width(), a.height()}, {b.width(), b.height()}}};
}

// Arguments: front, back, output width and height, then per lens pairs (front, back) of focal
// length, Kp1, Kp2, Kp3, up0, vp0; the back lens's pose shifts and angles; the front record's
// normalisation lengths, image size, scales and shifts, which both lenses share.
void stitchTwoImages(Arguments a, FloatImage& destination) {
  // With an image missing or empty the function returns before any write, so the destination keeps
  // the contents it came with.
  const auto front = ImageKernel::image(a, 0), back = ImageKernel::image(a, 1);
  if (!front || !back || front->empty() || back->empty()) return;
  LensCalibrationV1 f, b;
  // Calibration starts at index 4: 0 and 1 are the images, and 2 and 3 the output size, which is
  // not read because the destination already has it.
  f.focalLength = number(a, 4);
  b.focalLength = number(a, 5);
  f.lensKp1 = number(a, 6);
  b.lensKp1 = number(a, 7);
  f.lensKp2 = number(a, 8);
  b.lensKp2 = number(a, 9);
  f.lensKp3 = number(a, 10);
  b.lensKp3 = number(a, 11);
  f.lensup0 = number(a, 12);
  b.lensup0 = number(a, 13);
  f.lensvp0 = number(a, 14);
  b.lensvp0 = number(a, 15);
  // Only the back record receives a pose. The front one keeps the defaults of a fresh
  // LensCalibrationV1, so a pose held in the front calibration never reaches the map.
  b.poseshiftXmm = number(a, 16);
  b.poseshiftYmm = number(a, 17);
  b.poseshiftZmm = number(a, 18);
  b.poseangleXdeg = number(a, 19);
  b.poseangleYdeg = number(a, 20);
  b.poseangleZdeg = number(a, 21);
  for (LensCalibrationV1* r : {&f, &b}) {
    r->normalizationLength = number(a, 22);
    // The whole numbers travel as floats and are cut back to int32_t here; a float holds every
    // whole number exactly up to 16777216.
    r->unNormalizationLength = static_cast<int32_t>(number(a, 23));
    r->imageWidthpix = static_cast<int32_t>(number(a, 24));
    r->imageHeightpix = static_cast<int32_t>(number(a, 25));
    r->scaleX = number(a, 26);
    r->scaleY = number(a, 27);
    r->shiftX = number(a, 28);
    r->shiftY = number(a, 29);
  }
  // Source 0 is the front image and 1 the back. sizesOf and apply below use the same order, so all
  // three must be changed together.
  const auto map = ZVFisheyeStitchMap::create(
      destination.width(), destination.height(), ZVFisheyeLensModel::fromV1(f, 0, front->width(), front->height()),
      ZVFisheyeLensModel::fromV1(b, 1, back->width(), back->height()), sizesOf(*front, *back));
  // create gives no map for sizes it refuses, and then nothing is written.
  if (map) map->apply(*front, *back, destination);
}

// Arguments: the side-by-side image, output width and height, then per lens (front, then back)
// Kp1 … Kp5, centre x and y, pose angles x, y, z, pose shifts x, y, z, stretch factor and
// calibration image width and height.
void stitchSideBySide(Arguments a, FloatImage& destination) {
  const auto image = ImageKernel::image(a, 0);
  if (!image || image->empty()) return;
  std::array<LensCalibrationV2, 2> lenses;
  for (size_t l = 0; l < 2; ++l) {
    // Three leading arguments, then 16 numbers per lens: the front uses indices 3 to 18 and the
    // back 19 to 34, which makes 35 in all.
    const size_t o = 3 + 16 * l;
    LensCalibrationV2& r = lenses[l];
    r.lensKp1 = number(a, o + 0);
    r.lensKp2 = number(a, o + 1);
    r.lensKp3 = number(a, o + 2);
    r.lensKp4 = number(a, o + 3);
    r.lensKp5 = number(a, o + 4);
    r.centerX = number(a, o + 5);
    r.centerY = number(a, o + 6);
    r.poseangleXdeg = number(a, o + 7);
    r.poseangleYdeg = number(a, o + 8);
    r.poseangleZdeg = number(a, o + 9);
    r.poseshiftXmm = number(a, o + 10);
    r.poseshiftYmm = number(a, o + 11);
    r.poseshiftZmm = number(a, o + 12);
    r.stretchFactor = number(a, o + 13);
    r.calibImgWidth = number(a, o + 14);
    r.calibImgHeight = number(a, o + 15);
  }
  // Whole-number division: a width of 5761 gives 2880, so the lenses take columns 0 to 2879 and
  // 2880 to 5759, and the last column belongs to neither.
  const int64_t half = image->width() / 2;
  // Both lenses name source 0 and differ in where their region starts. The same image also fills
  // the second source slot, because create and apply take two.
  const auto map = ZVFisheyeStitchMap::create(
      destination.width(), destination.height(), ZVFisheyeLensModel::fromV2(lenses[0], 0, 0, half, image->height()),
      ZVFisheyeLensModel::fromV2(lenses[1], 0, half, half, image->height()), sizesOf(*image, *image));
  if (map) map->apply(*image, *image, destination);
}

// The library's own registration, when it loads.
[[maybe_unused]] const bool kRegistered = (ZVStitchCIFilter::registerFilter(), true);

}  // namespace

// The flag and the constructor are function-local statics, so neither depends on the order in
// which files are initialised when kRegistered makes its call at load time.
void ZVStitchCIFilter::registerFilter() {
  static std::once_flag once;
  std::call_once(once, [] {
    ZVRegisterFilterClass(kZVStitchCIFilterName, ZVStitchCIFilterConstructor::constructor(),
                          kZVStitchCIFilterName);
  });
}

// Built on the first call and kept until the program ends; the language makes that first
// construction thread-safe.
const ImageKernel& ZVStitchCIFilter::filterKernel() {
  static const ImageKernel kernel(std::string(kZVStitchCIFilterName) + "Mac", stitchTwoImages);
  return kernel;
}

const ImageKernel& ZVStitchCIFilter::sideBySideFisheyesFilterKernel() {
  static const ImageKernel kernel(std::string(kZVStitchCIFilterName) + "SideBySideFisheyes", stitchSideBySide);
  return kernel;
}

// Keys this class knows go to its members and the rest to ImageFilter. An output size that is not
// a platform::Size object resets the size to the default. The provider is shared with the caller,
// not copied; the cast only removes const to fit the member's type.
void ZVStitchCIFilter::setValue(std::string_view key, platform::Value value) {
  if (key == kZVStitchCIFilterFrontImageKey)
    frontImage_ = imageFrom(value);
  else if (key == kZVStitchCIFilterBackImageKey)
    backImage_ = imageFrom(value);
  else if (key == kZVStitchCIFilterSideBySideFisheyesImageKey)
    sideBySideFisheyesImage_ = imageFrom(value);
  else if (key == kZVStitchCIFilterOutputSizeKey)
    outputSize_ = value.objectAs<platform::Size>() ? *value.objectAs<platform::Size>() : platform::Size{};
  else if (key == kZVStitchCIFilterGeoCalProviderKey)
    geoCalProvider_ = std::const_pointer_cast<ZVSphericalGeometryCalibrationProvider>(
        value.objectAs<ZVSphericalGeometryCalibrationProvider>());
  else
    ImageFilter::setValue(key, std::move(value));
}

// Mirrors setValue key by key. The size is returned as a new object on each call, so changing it
// does not change the filter.
platform::Value ZVStitchCIFilter::value(std::string_view key) const {
  if (key == kZVStitchCIFilterFrontImageKey) return imageValue(frontImage_);
  if (key == kZVStitchCIFilterBackImageKey) return imageValue(backImage_);
  if (key == kZVStitchCIFilterSideBySideFisheyesImageKey) return imageValue(sideBySideFisheyesImage_);
  if (key == kZVStitchCIFilterOutputSizeKey) return platform::Value::object(std::make_shared<platform::Size>(outputSize_));
  if (key == kZVStitchCIFilterGeoCalProviderKey)
    return geoCalProvider_ ? platform::Value::object(geoCalProvider_) : platform::Value();
  return ImageFilter::value(key);
}

std::shared_ptr<const FloatImage> ZVStitchCIFilter::outputImage() {
  if (!geoCalProvider_) return nullptr;
  // The range test comes before the cast because converting an out-of-range double to an integer
  // is undefined. 5760.9 becomes 5760, while 0.5, negatives, NaN and anything from 65536 up become
  // 0.
  const auto truncated = [](double v) { return v > 0 && v < 65536 ? static_cast<int64_t>(v) : int64_t{0}; };
  const platform::image::Extent extent{0, 0, truncated(outputSize_.width), truncated(outputSize_.height)};
  const float width = static_cast<float>(outputSize_.width), height = static_cast<float>(outputSize_.height);
  // A side-by-side image takes precedence: the two separate images are ignored while it is set,
  // even when the provider's version makes this branch return nothing.
  if (sideBySideFisheyesImage_) {
    if (geoCalProvider_->version() != 2) return nullptr;
    std::vector<ImageKernelArgument> a{sideBySideFisheyesImage_, width, height};
    // The order of these 16 values is the order stitchSideBySide reads from its offset, front lens
    // first.
    for (const LensCalibrationV2& r : {geoCalProvider_->frontV2Calibration(), geoCalProvider_->backV2Calibration()}) {
      for (float v : {r.lensKp1, r.lensKp2, r.lensKp3, r.lensKp4, r.lensKp5, r.centerX, r.centerY, r.poseangleXdeg,
                      r.poseangleYdeg, r.poseangleZdeg, r.poseshiftXmm, r.poseshiftYmm, r.poseshiftZmm, r.stretchFactor,
                      r.calibImgWidth, r.calibImgHeight})
        a.emplace_back(v);
    }
    return sideBySideFisheyesFilterKernel().apply(extent, a);
  }
  if (!frontImage_ || !backImage_) return nullptr;
  const LensCalibrationV1 f = geoCalProvider_->frontCalibration(), b = geoCalProvider_->backCalibration();
  // Positions matter: per-lens values alternate front and back from index 4, the back pose fills
  // 16 to 21, and the last eight, 22 to 29, come from the front record alone.
  const std::vector<ImageKernelArgument> a{
      frontImage_, backImage_, width, height, f.focalLength, b.focalLength, f.lensKp1, b.lensKp1, f.lensKp2,
      b.lensKp2, f.lensKp3, b.lensKp3, f.lensup0, b.lensup0, f.lensvp0, b.lensvp0, b.poseshiftXmm, b.poseshiftYmm,
      b.poseshiftZmm, b.poseangleXdeg, b.poseangleYdeg, b.poseangleZdeg, f.normalizationLength,
      static_cast<float>(f.unNormalizationLength), static_cast<float>(f.imageWidthpix),
      static_cast<float>(f.imageHeightpix), f.scaleX, f.scaleY, f.shiftX, f.shiftY};
  return filterKernel().apply(extent, a);
}
