/*
 * Checks a reader for files of little-endian floats with no header, cut into frames of 1020 floats
 * or 4080 bytes. Each generated value is its own index, so the first float of a lookup tells which
 * frame it came from. Out-of-range frame numbers clamp, while files without one whole frame give
 * no parser.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"

#include <gtest/gtest.h>

#include <bit>

#include "platform/foundation/ByteWriter.h"
#include "platform/foundation/TestFolder.h"

namespace {

// Value i of the file is i as a float.
platform::Bytes ersFile(size_t bytes) {
  platform::ByteWriter w;
  for (size_t i = 0; i < bytes / 4; ++i) w.writeU32LE(std::bit_cast<uint32_t>(static_cast<float>(i)));
  // Sizes that are not a multiple of 4 end in zero bytes: 4079 gives 1019 floats and 3 bytes.
  for (size_t i = 0; i < bytes % 4; ++i) w.writeU8(0);
  return w.take();
}

TEST(ERSStabilizationParserTest, FramesClampToTheWholeFramesHeld) {
  platform::testing::TestFolder folder;
  const auto bytes = ersFile(8160);
  const auto path = folder.write("ers.bin", std::string(bytes.begin(), bytes.end()));
  const auto parser = ZVERSStabilizationParser::initWithFilePath(path);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->stabilizationFilePath(), path.string());
  EXPECT_EQ(parser->frameCount(), 2u);
  std::vector<float> out(1020);
  ASSERT_TRUE(parser->fillFloatArray(out, 1));
  EXPECT_EQ(out.front(), 1020.0f);
  EXPECT_EQ(out.back(), 2039.0f);
  // Two frames are held, so 7 clamps to frame 1 and -1 to frame 0.
  ASSERT_TRUE(parser->fillFloatArray(out, 7));
  EXPECT_EQ(out.front(), 1020.0f);
  ASSERT_TRUE(parser->fillFloatArray(out, -1));
  EXPECT_EQ(out.front(), 0.0f);
  const auto copy = parser->copy();
  ASSERT_TRUE(copy->fillFloatArray(out, 1));
  EXPECT_EQ(out.front(), 1020.0f);
}

TEST(ERSStabilizationParserTest, ShortFilesGiveNoData) {
  EXPECT_FALSE(ZVERSStabilizationParser::initWithData(ersFile(0)));
  EXPECT_FALSE(ZVERSStabilizationParser::initWithData(ersFile(4079)));
  EXPECT_FALSE(ZVERSStabilizationParser::initWithFilePath("/nonexistent/ers.bin"));
  // 8080 bytes hold one whole frame; the 4000 bytes after it are dropped.
  const auto parser = ZVERSStabilizationParser::initWithData(ersFile(4080 + 4000));
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->frameCount(), 1u);
  // One float short of a frame: the lookup refuses and does not fill the buffer in part.
  std::vector<float> small(1019);
  EXPECT_FALSE(parser->fillFloatArray(small, 0));
}

}  // namespace
