// The 360 still source over images and JPEG bytes made in the test: the front/back swap and buffer
// order, an incomplete pair, sizes read from the bytes, the dummy calibration of decoded images
// against none for undecoded ones, a calibration that can't be built, and set-up run twice.

#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"

#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "support/ImageFixtures.h"

using platform::image::BitmapImage;
using Provider = ZVSphericalPhotoAssetProvider;

namespace {

// Checks the 360 still source on its two roads, decoded images and encoded bytes, with small
// helpers that make one or the other. The fill value and the size tell the images apart, so the
// tests can see which input ended up in which buffer. A provider is built through an initialiser,
// set up once with SetUpNow and then read; before set-up its size is empty. The roads differ when
// a calibration can't be built: images fail, bytes complete without one.
std::shared_ptr<BitmapImage> image(uint32_t width, uint32_t height, uint8_t fill) {
  auto result = BitmapImage::make(width, height, 4);
  std::fill(result->pixels().begin(), result->pixels().end(), fill);
  return result;
}

Provider::DataProvider jpeg(uint32_t width, uint32_t height) {
  return std::make_shared<const platform::Bytes>(testsupport::MakeJPEG(width, height));
}

}  // namespace

TEST(ZVSphericalPhotoAssetProviderTest, AStitchedImageIsOneBufferWithADummyCalibration) {
  const auto source = image(576, 288, 7);
  const auto provider = Provider::initWithCGImage(source);
  EXPECT_EQ(provider->numberOfBuffers(), 1);
  // The image is at hand already, yet its size is not answered before set-up.
  EXPECT_EQ(provider->assetSize(), platform::Size{});
  ASSERT_EQ(filetest::SetUpNow(*provider), nullptr);
  EXPECT_EQ(provider->assetSize(), (platform::Size{576, 288}));
  EXPECT_EQ(provider->numberOfBuffers(), 1);
  EXPECT_EQ(provider->assetProjection(), 4);
  EXPECT_TRUE(provider->assetIsStitched());
  ASSERT_NE(provider->geoCalProvider(), nullptr);
  EXPECT_EQ(provider->geoCalProvider()->version(), 2);
  // The provider keeps a copy: the client's image may change.
  source->pixels()[0] = 99;
  EXPECT_EQ(provider->cgImages().at(0)->pixels()[0], 7);
  // A second set-up changes nothing.
  const auto calibration = provider->geoCalProvider();
  EXPECT_EQ(filetest::SetUpNow(*provider), nullptr);
  // The same pointer shows that the second set-up does not build the calibration again, and the
  // single buffer below that it does not append the image twice.
  EXPECT_EQ(provider->geoCalProvider(), calibration);
  EXPECT_EQ(provider->cgImages().size(), 1u);

  const auto none = Provider::initWithCGImage(nullptr);
  ASSERT_EQ(filetest::SetUpNow(*none), nullptr);
  EXPECT_EQ(none->assetSize(), platform::Size{});
  EXPECT_TRUE(none->cgImages().empty());
}

TEST(ZVSphericalPhotoAssetProviderTest, AFrontBackPairIsSwappedAndAnIncompleteOneGivesNoBuffers) {
  // Both sizes and fills differ, so the order can be read from the first pixel and the size traced
  // to one image.
  const auto front = image(320, 240, 1), back = image(300, 200, 2);
  const auto pair = Provider::initWithFrontImage(front, back, filetest::Calibration(2));
  EXPECT_EQ(pair->numberOfBuffers(), 2);
  ASSERT_EQ(filetest::SetUpNow(*pair), nullptr);
  ASSERT_EQ(pair->cgImages().size(), 2u);
  // B then F: the client's back image is the provider's front.
  EXPECT_EQ(pair->cgImages()[0]->pixels()[0], 2);
  EXPECT_EQ(pair->cgImages()[1]->pixels()[0], 1);
  // The size is that of the first buffer, which after the swap is the client's 300x200 back image.
  EXPECT_EQ(pair->assetSize(), (platform::Size{300, 200}));
  EXPECT_EQ(pair->assetProjection(), 1);
  EXPECT_FALSE(pair->assetIsStitched());
  EXPECT_EQ(pair->numberOfBuffers(), 2);

  // With one image missing the pair gives no buffers at all, not one, and set-up still reports no
  // error.
  const auto half = Provider::initWithFrontImage(front, nullptr, filetest::Calibration(2));
  ASSERT_EQ(filetest::SetUpNow(*half), nullptr);
  EXPECT_TRUE(half->cgImages().empty());
  EXPECT_EQ(half->numberOfBuffers(), 0);
  EXPECT_EQ(half->assetSize(), platform::Size{});
  EXPECT_EQ(half->backImage(), nullptr);
}

TEST(ZVSphericalPhotoAssetProviderTest, ACalibrationThatCantBeBuiltFailsTheImageRoadOnly) {
  // A version 1 calibration has no recording mode for a 5000 pixel wide image.
  const auto images = Provider::initWithFrontImage(image(5000, 16, 1), image(5000, 16, 2), filetest::Calibration(1));
  const auto error = filetest::SetUpNow(*images);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), kZVSphericalPhotoAssetProviderErrorDomain);
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->localizedDescription(), "Failed to generate geoCalProvider");
  EXPECT_EQ(images->providerError(), error);
  EXPECT_FALSE(images->setupCompleted());

  // The same width and calibration as above, but as encoded bytes: set-up succeeds and leaves the
  // calibration provider null, so callers on this road must test it before use.
  const auto data = Provider::initWithFrontImageDataProvider(jpeg(5000, 16), jpeg(5000, 16), filetest::Calibration(1));
  EXPECT_EQ(filetest::SetUpNow(*data), nullptr);
  EXPECT_TRUE(data->setupCompleted());
  EXPECT_EQ(data->geoCalProvider(), nullptr);
}

TEST(ZVSphericalPhotoAssetProviderTest, ImageBytesAreMeasuredFromTheirHeader) {
  const auto front = jpeg(64, 32), back = jpeg(48, 24);
  const auto pair = Provider::initWithFrontImageDataProvider(front, back, filetest::Calibration(2));
  ASSERT_EQ(filetest::SetUpNow(*pair), nullptr);
  ASSERT_EQ(pair->cgDataProviders().size(), 2u);
  // Compared by pointer: the bytes are shared with the client and not copied, in the same
  // back-then-front order as images.
  EXPECT_EQ(pair->cgDataProviders()[0], back);
  EXPECT_EQ(pair->cgDataProviders()[1], front);
  // Again the first buffer, the client's 48x24 back image, gives the size.
  EXPECT_EQ(pair->assetSize(), (platform::Size{48, 24}));
  EXPECT_NE(pair->geoCalProvider(), nullptr);
  EXPECT_EQ(pair->numberOfBuffers(), 2);

  // Without a calibration there is none at all, not a dummy one.
  const auto stitched = Provider::initWithCGDataProvider(jpeg(96, 48));
  ASSERT_EQ(filetest::SetUpNow(*stitched), nullptr);
  EXPECT_EQ(stitched->assetSize(), (platform::Size{96, 48}));
  EXPECT_EQ(stitched->geoCalProvider(), nullptr);
  EXPECT_EQ(stitched->numberOfBuffers(), 1);

  // Bytes that can't be measured give an empty size and a completed set-up, not an error.
  const auto junk = Provider::initWithCGDataProvider(std::make_shared<const platform::Bytes>(500, 0x17));
  ASSERT_EQ(filetest::SetUpNow(*junk), nullptr);
  EXPECT_EQ(junk->assetSize(), platform::Size{});
  EXPECT_TRUE(junk->setupCompleted());
  // The static measuring function accepts null and answers the empty size.
  EXPECT_EQ(Provider::sizeOfCGDataProvider(nullptr), platform::Size{});

  const auto incomplete = Provider::initWithFrontImageDataProvider(jpeg(64, 32), nullptr, filetest::Calibration(2));
  ASSERT_EQ(filetest::SetUpNow(*incomplete), nullptr);
  EXPECT_EQ(incomplete->numberOfBuffers(), 0);
}
