// The exposure of stills: EXIF blocks built byte by byte in both byte orders, inside a JPEG made
// in the test and bare, the tags missing one by one, and bytes without any block.

#include "platform/image/ExifMetadata.h"

#include <gtest/gtest.h>

#include "support/ImageFixtures.h"

using platform::image::ExifMetadata;

TEST(ExifMetadataTest, ReadsExposureTimeAndISOInBothByteOrders) {
  struct Case {
    std::optional<std::pair<uint32_t, uint32_t>> exposure;
    std::optional<uint16_t> iso;
    std::optional<double> seconds;
    std::optional<uint32_t> expectedISO;
  };
  const Case cases[] = {
      {std::pair{1u, 240u}, 400, 1.0 / 240, 400u},
      {std::pair{10u, 4u}, std::nullopt, 2.5, std::nullopt},
      {std::nullopt, 3200, std::nullopt, 3200u},
      // A zero denominator is no time.
      {std::pair{1u, 0u}, 100, std::nullopt, 100u},
  };
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      const auto block = testsupport::MakeExifBlock(c.exposure, c.iso, big);
      for (const auto& bytes : {testsupport::InsertExif(testsupport::MakeJPEG(16, 16), block), block}) {
        const auto exif = ExifMetadata::read(bytes);
        ASSERT_TRUE(exif.has_value());
        EXPECT_EQ(exif->iso, c.expectedISO);
        ASSERT_EQ(exif->exposureTime.has_value(), c.seconds.has_value());
        if (c.seconds) {
          EXPECT_DOUBLE_EQ(*exif->exposureTime, *c.seconds);
        }
      }
    }
  }
}

TEST(ExifMetadataTest, BytesWithoutABlockGiveNone) {
  EXPECT_FALSE(ExifMetadata::read({}).has_value());
  EXPECT_FALSE(ExifMetadata::read(testsupport::MakeJPEG(16, 16)).has_value());
  const std::vector<uint8_t> noise(300, 0xA5);
  EXPECT_FALSE(ExifMetadata::read(noise).has_value());
  // A block cut inside its directory gives what could be read, never a crash.
  const auto block = testsupport::MakeExifBlock(std::pair{1u, 60u}, 800);
  const std::vector<uint8_t> cut(block.begin(), block.begin() + 30);
  const auto exif = ExifMetadata::read(cut);
  if (exif) {
    EXPECT_FALSE(exif->exposureTime.has_value());
  }
}
