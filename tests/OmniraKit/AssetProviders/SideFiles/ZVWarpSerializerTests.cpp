/*
 * Checks a serializer that stores paths of 1024 entries, one byte each, after a 12-byte header,
 * and reads them back by clamped frame number.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace {

using platform::media::Time;

TEST(WarpSerializerTest, PathsKeepTheirLowByteAndReadBack) {
  platform::testing::TestFolder folder;
  // A negative start checks that the time value keeps its sign through the file.
  ZVWarpSerializer writer(Time::make(-5, 600));
  std::vector<int32_t> path(1024, 3);
  // 0x1FF is 511; its low byte 0xFF comes back as 255, so larger entries do not survive.
  path[10] = 0x1FF;
  writer.addShortestPathArray(path);
  writer.addShortestPath(std::vector<int64_t>(1024, 7));
  ASSERT_TRUE(writer.writeShortestPathDataToPath(folder / "warp.bin"));
  EXPECT_EQ(std::filesystem::file_size(folder / "warp.bin"), 12u + 2048u);

  const auto reader = ZVWarpSerializer::initWithFilePath(folder / "warp.bin");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->startingOffset(), Time::make(-5, 600));
  std::vector<int32_t> out(1024);
  ASSERT_TRUE(reader->fillIntArray(out, 0));
  EXPECT_EQ(out[10], 255);
  EXPECT_EQ(out[11], 3);
  ASSERT_TRUE(reader->fillIntArray(out, 99));  // clamped to the last frame
  EXPECT_EQ(out[10], 7);
  std::vector<uint8_t> bytes{42};
  // The frame is appended: the 42 stays at index 0, the size becomes 1 + 1024 and entry 10 lands
  // at index 11.
  ASSERT_TRUE(reader->fillMutableArray(bytes, -1));
  ASSERT_EQ(bytes.size(), 1025u);
  EXPECT_EQ(bytes[11], 0xFF);
}

TEST(WarpSerializerTest, ShortFilesGiveNoReader) {
  // The three refused files are a bare header, a frame one byte short and a header one byte short.
  EXPECT_FALSE(ZVWarpSerializer::initWithData(platform::Bytes(12, 0)));
  EXPECT_FALSE(ZVWarpSerializer::initWithData(platform::Bytes(12 + 1023, 0)));
  EXPECT_FALSE(ZVWarpSerializer::initWithData(platform::Bytes(11, 0)));
  const auto reader = ZVWarpSerializer::initWithData(platform::Bytes(12 + 1024 + 500, 0));
  ASSERT_TRUE(reader);
  // The 500 bytes after the first frame are dropped.
  EXPECT_EQ(reader->frameCount(), 1u);
  std::vector<int32_t> small(100);
  EXPECT_FALSE(reader->fillIntArray(small, 0));
}

}  // namespace
