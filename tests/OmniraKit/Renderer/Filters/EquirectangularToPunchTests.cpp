// The punch filter: when it has no result, its defaults and registration, and where the punch
// and little-planet views look. The panorama fixture carries its own coordinates (red = the
// column across, green = the row down, both continuous), so each output pixel says which
// direction it read.

#include "OmniraKit/Renderer/Filters/EquirectangularToPunch.h"

#include <gtest/gtest.h>

#include "OmniraKit/Renderer/Filters/PunchFilterConstructor.h"
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilter.h"
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilterConstructor.h"
#include "platform/image/ImageFilterRegistry.h"

namespace {

using platform::image::Extent;
using platform::image::FloatImage;

std::shared_ptr<FloatImage> CoordinatePanorama(Extent extent) {
  auto image = std::make_shared<FloatImage>(extent);
  for (int64_t y = 0; y < extent.height; ++y)
    for (int64_t x = 0; x < extent.width; ++x) {
      float* p = image->row(y) + x * 4;
      p[0] = static_cast<float>((x + 0.5) / extent.width);
      p[1] = static_cast<float>((y + 0.5) / extent.height);
      p[2] = 0.25f;
      p[3] = 1;
    }
  return image;
}

// Red and green between pixel centres (x, y) and (x + 1, y + 1): the view's value at the point
// between four pixels of an even-sized output.
std::pair<float, float> At(const FloatImage& image, int64_t x, int64_t y) {
  float r = 0, g = 0;
  for (int64_t dy = 0; dy < 2; ++dy)
    for (int64_t dx = 0; dx < 2; ++dx) {
      r += image.row(y + dy)[(x + dx) * 4] / 4;
      g += image.row(y + dy)[(x + dx) * 4 + 1] / 4;
    }
  return {r, g};
}

std::shared_ptr<const FloatImage> Reproject(std::shared_ptr<const FloatImage> input, bool littlePlanet) {
  EquirectangularToPunch filter;
  filter.setValue(kEquirectangularToPunchInputImageKey, platform::image::ImageFilter::imageValue(std::move(input)));
  filter.setValue(kEquirectangularToPunchLittlePlanetKey, platform::Value(littlePlanet));
  return filter.outputImage();
}

TEST(EquirectangularToPunch, NoInputNoOutputAndLittlePlanetDefaultsToNo) {
  EquirectangularToPunch filter;
  EXPECT_FALSE(filter.outputImage());
  EXPECT_FALSE(filter.value(kEquirectangularToPunchLittlePlanetKey).toBool());
  filter.setValue(kEquirectangularToPunchLittlePlanetKey, platform::Value(true));
  EXPECT_TRUE(filter.littlePlanet());
  filter.setDefaults();
  EXPECT_FALSE(filter.value(kEquirectangularToPunchLittlePlanetKey).toBool());
  // An empty image is no input either.
  filter.setInputImage(std::make_shared<FloatImage>());
  EXPECT_FALSE(filter.outputImage());
}

TEST(EquirectangularToPunch, RegisteredByNameAndMadeByEitherConstructor) {
  auto& registry = platform::image::ImageFilterRegistry::shared();
  const auto a = registry.filterWithName(kEquirectangularToPunchName);
  ASSERT_TRUE(std::dynamic_pointer_cast<EquirectangularToPunch>(a));
  EXPECT_NE(a, registry.filterWithName(kEquirectangularToPunchName));
  const auto attributes = registry.attributes(kEquirectangularToPunchName);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->displayName, "Equirectangular To Punch");
  using C = platform::image::ImageFilterCategory;
  EXPECT_EQ(attributes->categories,
            (std::vector<C>{C::StillImage, C::Video, C::ColorEffect, C::Interlaced, C::NonSquarePixels}));

  EXPECT_EQ(PunchFilterConstructor::constructor(), PunchFilterConstructor::constructor());
  EXPECT_EQ(ZVStitchCIFilterConstructor::constructor(), ZVStitchCIFilterConstructor::constructor());
  for (platform::image::ImageFilterConstructor* c :
       {static_cast<platform::image::ImageFilterConstructor*>(PunchFilterConstructor::constructor().get()),
        static_cast<platform::image::ImageFilterConstructor*>(ZVStitchCIFilterConstructor::constructor().get())}) {
    const auto punch = c->filterWithName(kEquirectangularToPunchName);
    EXPECT_TRUE(std::dynamic_pointer_cast<EquirectangularToPunch>(punch));
    EXPECT_NE(punch, c->filterWithName(kEquirectangularToPunchName));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVStitchCIFilter>(c->filterWithName(kZVStitchCIFilterName)));
    EXPECT_FALSE(c->filterWithName("EquirectangularToPunchMac"));
  }
}

TEST(EquirectangularToPunch, OutputKeepsTheInputsExtentOriginIncluded) {
  const Extent extent{7, -3, 64, 32};
  const auto out = Reproject(CoordinatePanorama(extent), false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->extent(), extent);
  const auto planet = Reproject(CoordinatePanorama(extent), true);
  ASSERT_TRUE(planet);
  EXPECT_EQ(planet->extent(), extent);
  // The tiniest panorama still gives a picture and reads nothing outside itself.
  const auto one = Reproject(CoordinatePanorama({0, 0, 1, 1}), true);
  ASSERT_TRUE(one);
  EXPECT_FLOAT_EQ(one->row(0)[0], 0.5f);
}

TEST(EquirectangularToPunch, PunchLooksStraightAheadNinetyDegreesAcross) {
  const auto out = Reproject(CoordinatePanorama({0, 0, 256, 128}), false);
  ASSERT_TRUE(out);
  // The centre is straight ahead: the panorama's middle.
  auto [r, g] = At(*out, 127, 63);
  EXPECT_NEAR(r, 0.5f, 1e-3f);
  EXPECT_NEAR(g, 0.5f, 1e-3f);
  // The left and right edges at mid-height are 45° to either side: an eighth of the way round.
  EXPECT_NEAR(out->row(63)[0] / 2 + out->row(64)[0] / 2, 0.375f, 2e-3f);
  EXPECT_NEAR(out->row(63)[255 * 4] / 2 + out->row(64)[255 * 4] / 2, 0.625f, 2e-3f);
  // Up is up: the top row looks above the horizon (a smaller panorama row).
  EXPECT_LT(out->row(0)[128 * 4 + 1], 0.5f);
  EXPECT_GT(out->row(127)[128 * 4 + 1], 0.5f);
  // Opaque, and the other channels carried through.
  EXPECT_FLOAT_EQ(out->row(10)[20 * 4 + 2], 0.25f);
  EXPECT_FLOAT_EQ(out->row(10)[20 * 4 + 3], 1.0f);
}

TEST(EquirectangularToPunch, LittlePlanetPutsTheGroundInTheMiddleAndTheHorizonAround) {
  const auto out = Reproject(CoordinatePanorama({0, 0, 256, 128}), true);
  ASSERT_TRUE(out);
  // The centre is the nadir: the panorama's bottom row (the four pixels round it lie 2.5° up).
  EXPECT_GT(At(*out, 127, 63).second, 0.98f);
  // The horizon lies a quarter of the height from the centre (half way to the nearer edge).
  const int64_t horizon = 128 / 4;
  // Below the centre: straight ahead, on the horizon.
  auto [r, g] = At(*out, 127, 63 + horizon);
  EXPECT_NEAR(r, 0.5f, 2e-3f);
  EXPECT_NEAR(g, 0.5f, 4e-3f);
  // Right of the centre: 90° to the right.
  std::tie(r, g) = At(*out, 127 + horizon, 63);
  EXPECT_NEAR(r, 0.75f, 2e-3f);
  EXPECT_NEAR(g, 0.5f, 4e-3f);
  // Left: 90° to the left.
  EXPECT_NEAR(At(*out, 127 - horizon, 63).first, 0.25f, 2e-3f);
  // Beyond the horizon is the sky, nearer the zenith row towards the corners.
  EXPECT_LT(out->row(0)[0 + 1], 0.25f);
  EXPECT_LT(out->row(64)[255 * 4 + 1], 0.5f);
}

}  // namespace
