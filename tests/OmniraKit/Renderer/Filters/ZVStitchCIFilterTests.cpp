// The stitch filter: when it has no result, its exact extent, registration by name, and where
// directions land. The fisheye fixtures carry their own coordinates (red = x, green = y across
// the image, blue = 1 in the front lens), so each output pixel says which source point it read;
// the lenses are ideal 180° equidistant fisheyes, the back one turned about y by 180°.

#include "OmniraKit/Renderer/Filters/ZVStitchCIFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "OmniraKit/Renderer/Filters/ZVFisheyeStitchMap.h"
#include "platform/image/ImageFilterRegistry.h"

namespace {

using platform::image::Extent;
using platform::image::FloatImage;

constexpr double kPi = std::numbers::pi;
constexpr int kLens = 32;
// Pixels per radian of a 180° lens filling a 32-pixel circle.
constexpr double kFocal = kLens / 2 / (kPi / 2);

// A coordinate image: red and green are the continuous x and y over the whole width and height,
// blue marks the columns of the front lens.
std::shared_ptr<FloatImage> CoordinateImage(int64_t width, int64_t height, int64_t frontColumns) {
  auto image = std::make_shared<FloatImage>(Extent{0, 0, width, height});
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      float* p = image->row(y) + x * 4;
      p[0] = static_cast<float>((x + 0.5) / width);
      p[1] = static_cast<float>((y + 0.5) / height);
      p[2] = x < frontColumns ? 1.0f : 0.0f;
      p[3] = 1;
    }
  return image;
}

std::shared_ptr<ZVSphericalGeometryCalibrationProvider> V2Provider() {
  auto provider = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  provider->setVersion(2);
  LensCalibrationV2 front;
  front.lensKp1 = static_cast<float>(kFocal);
  front.stretchFactor = 1;
  front.calibImgWidth = kLens;
  front.calibImgHeight = kLens;
  LensCalibrationV2 back = front;
  back.poseangleYdeg = 180;
  // Shifts are for near subjects; a stitch for far ones ignores them.
  back.poseshiftXmm = 20;
  provider->setFrontV2Calibration(front);
  provider->setBackV2Calibration(back);
  return provider;
}

std::shared_ptr<ZVSphericalGeometryCalibrationProvider> V1Provider() {
  auto provider = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  provider->setVersion(1);
  LensCalibrationV1 front;
  front.unNormalizationLength = 1;
  front.normalizationLength = 3.1f;
  front.focalLength = static_cast<float>(kFocal);
  front.imageWidthpix = kLens;
  front.imageHeightpix = kLens;
  front.scaleX = 1;
  front.scaleY = 1;
  LensCalibrationV1 back = front;
  back.poseangleYdeg = 180;
  provider->setFrontCalibration(front);
  provider->setBackCalibration(back);
  return provider;
}

// Where an ideal equidistant lens shows a direction, in pixels of its own 32 × 32 image.
struct LensPoint {
  bool front;
  double x, y;
};
LensPoint Expected(double lonDegrees, double latDegrees) {
  const double lon = lonDegrees * kPi / 180, lat = latDegrees * kPi / 180;
  double dx = std::cos(lat) * std::sin(lon), dy = std::sin(lat), dz = std::cos(lat) * std::cos(lon);
  const bool front = dz >= 0;
  if (!front) {  // seen by the lens turned half round about y
    dx = -dx;
    dz = -dz;
  }
  const double theta = std::atan2(std::hypot(dx, dy), dz), rho = std::hypot(dx, dy);
  const double r = kFocal * theta;
  return {front, kLens / 2.0 + (rho > 0 ? r * dx / rho : 0), kLens / 2.0 - (rho > 0 ? r * dy / rho : 0)};
}

TEST(ZVStitchCIFilter, NoResultWithoutWhatItNeeds) {
  const auto image = CoordinateImage(64, 32, 32);
  ZVStitchCIFilter filter;
  filter.setOutputSize({20, 9});
  filter.setFrontImage(image);
  filter.setBackImage(image);
  EXPECT_FALSE(filter.outputImage()) << "no provider";

  // A side-by-side image asks for a version 2 calibration, front and back images or not.
  filter.setSideBySideFisheyesImage(image);
  filter.setGeoCalProvider(V1Provider());
  EXPECT_FALSE(filter.outputImage()) << "side by side, version 1";

  ZVStitchCIFilter two;
  two.setOutputSize({20, 9});
  two.setGeoCalProvider(V2Provider());
  two.setFrontImage(image);
  EXPECT_FALSE(two.outputImage()) << "front only";
  // The two-image road does not look at the version.
  two.setBackImage(image);
  EXPECT_TRUE(two.outputImage());
}

TEST(ZVStitchCIFilter, ExtentIsExactlyTheOutputSize) {
  ZVStitchCIFilter filter;
  filter.setGeoCalProvider(V2Provider());
  filter.setSideBySideFisheyesImage(CoordinateImage(64, 32, 32));
  filter.setOutputSize({20.7, 9.2});
  const auto output = filter.outputImage();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->extent(), (Extent{0, 0, 20, 9}));
  filter.setOutputSize({0, 9});
  EXPECT_FALSE(filter.outputImage());
}

TEST(ZVStitchCIFilter, MadeByNameThroughTheRegistry) {
  auto& registry = platform::image::ImageFilterRegistry::shared();
  const auto filter = registry.filterWithName(kZVStitchCIFilterName);
  ASSERT_TRUE(filter);
  EXPECT_TRUE(dynamic_cast<ZVStitchCIFilter*>(filter.get()));
  EXPECT_EQ(registry.attributes(kZVStitchCIFilterName)->displayName, "ZVStitchCIFilter");
  EXPECT_EQ(registry.attributes(kZVStitchCIFilterName)->categories.size(), 5u);

  // Keyed inputs reach the typed ones.
  auto provider = V2Provider();
  filter->setValue(kZVStitchCIFilterGeoCalProviderKey, platform::Value::object(provider));
  filter->setValue(kZVStitchCIFilterOutputSizeKey, platform::Value::object(std::make_shared<platform::Size>(20, 9)));
  filter->setValue(kZVStitchCIFilterSideBySideFisheyesImageKey,
                   platform::image::ImageFilter::imageValue(CoordinateImage(64, 32, 32)));
  const auto output = filter->outputImage();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->extent(), (Extent{0, 0, 20, 9}));
  EXPECT_EQ(static_cast<ZVStitchCIFilter&>(*filter).geoCalProvider(), provider);
}

TEST(ZVStitchCIFilter, DirectionsLandWhereTheLensesSeeThem) {
  // A 20 × 9 output has pixel centres at longitudes 18·(x + 0.5) − 180 and latitudes
  // 90 − 20·(y + 0.5): column 12 is 45°, row 4 the horizon.
  struct Case {
    const char* name;
    int x, y;
  };
  const Case cases[] = {
      {"ahead, on the horizon (pixel centres straddle the lens centre)", 9, 4},
      {"45° right", 12, 4},
      {"45° right, 40° up", 12, 2},
      {"9° left, 60° down", 9, 7},
      {"behind, a little right", 19, 4},
      {"behind, up", 0, 1},
  };
  const auto sideBySide = CoordinateImage(2 * kLens, kLens, kLens);
  const auto single = CoordinateImage(kLens, kLens, kLens);
  auto backImage = std::make_shared<FloatImage>(*single);
  for (int64_t y = 0; y < kLens; ++y)
    for (int64_t x = 0; x < kLens; ++x) backImage->row(y)[x * 4 + 2] = 0;

  ZVStitchCIFilter v2, v1;
  v2.setGeoCalProvider(V2Provider());
  v2.setSideBySideFisheyesImage(sideBySide);
  v1.setGeoCalProvider(V1Provider());
  v1.setFrontImage(single);
  v1.setBackImage(backImage);
  for (ZVStitchCIFilter* filter : {&v2, &v1}) {
    filter->setOutputSize({20, 9});
    const auto output = filter->outputImage();
    ASSERT_TRUE(output);
    const bool sbs = filter == &v2;
    for (const Case& c : cases) {
      const LensPoint expected = Expected(18 * (c.x + 0.5) - 180, 90 - 20 * (c.y + 0.5));
      const float* p = output->row(c.y) + c.x * 4;
      EXPECT_EQ(p[2], expected.front ? 1.0f : 0.0f) << c.name << (sbs ? " side by side" : " two images");
      const double x = p[0] * (sbs ? 2 * kLens : kLens) - ((sbs && !expected.front) ? kLens : 0);
      EXPECT_NEAR(x, expected.x, 0.02) << c.name << (sbs ? " side by side" : " two images");
      EXPECT_NEAR(p[1] * kLens, expected.y, 0.02) << c.name << (sbs ? " side by side" : " two images");
    }
  }
}

TEST(ZVStitchCIFilter, FisheyeCentreLandsInTheMiddle) {
  // A bright 2 × 2 block at the middle of the front lens and nothing else.
  auto image = std::make_shared<FloatImage>(Extent{0, 0, 2 * kLens, kLens});
  for (int y = 15; y <= 16; ++y)
    for (int x = 15; x <= 16; ++x) image->row(y)[x * 4] = 1;
  ZVStitchCIFilter filter;
  filter.setGeoCalProvider(V2Provider());
  filter.setSideBySideFisheyesImage(image);
  filter.setOutputSize({64, 32});
  const auto output = filter.outputImage();
  ASSERT_TRUE(output);
  for (int64_t y = 0; y < 32; ++y)
    for (int64_t x = 0; x < 64; ++x) {
      const bool middle = (x == 31 || x == 32) && (y == 15 || y == 16);
      if (middle)
        EXPECT_GT(output->row(y)[x * 4], 0.5f) << x << "," << y;
      else if (std::abs(x - 31.5) > 3 || std::abs(y - 15.5) > 3)
        EXPECT_EQ(output->row(y)[x * 4], 0.0f) << x << "," << y;
    }
}

TEST(ZVFisheyeStitchMap, EightBitPathMatchesTheFloatPath) {
  // Random-ish bytes; both paths read the same footprints with the same weights.
  const int64_t w = 2 * kLens, h = kLens;
  std::vector<uint8_t> bytes(static_cast<size_t>(w * h * 4));
  uint32_t seed = 12345;
  for (auto& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const auto provider = V2Provider();
  const auto map = ZVFisheyeStitchMap::create(
      40, 20, ZVFisheyeLensModel::fromV2(provider->frontV2Calibration(), 0, 0, kLens, h),
      ZVFisheyeLensModel::fromV2(provider->backV2Calibration(), 0, kLens, kLens, h), {{{w, h}, {w, h}}});
  ASSERT_TRUE(map);
  std::vector<uint8_t> out(40 * 20 * 4, 0xAA);
  map->apply(bytes.data(), static_cast<size_t>(w * 4), nullptr, 0, out.data(), 40 * 4, 0, 20);
  const FloatImage source = FloatImage::fromBytes(bytes, w, h, static_cast<size_t>(w * 4));
  FloatImage expected(Extent{0, 0, 40, 20});
  map->apply(source, source, expected);
  for (int64_t y = 0; y < 20; ++y)
    for (int64_t x = 0; x < 40 * 4; ++x)
      EXPECT_NEAR(out[static_cast<size_t>(y * 160 + x)], expected.row(y)[x] * 255, 1.01) << x / 4 << "," << y;
  // Regions that do not fit their source give no map.
  const auto front = ZVFisheyeLensModel::fromV2(provider->frontV2Calibration(), 0, 0, kLens, h);
  for (const auto& back : {ZVFisheyeLensModel::fromV2(provider->backV2Calibration(), 0, kLens + 1, kLens, h),
                           ZVFisheyeLensModel::fromV2(provider->backV2Calibration(), 0, kLens, kLens, h + 1),
                           ZVFisheyeLensModel::fromV2(provider->backV2Calibration(), 0, kLens, 1, h)})
    EXPECT_FALSE(ZVFisheyeStitchMap::create(40, 20, front, back, {{{w, h}, {w, h}}}));
}

}  // namespace
