/*
 * Checks a serializer that is either a writer or a reader. A writer collects frames of integer
 * offsets and puts them out as floats after a 25-byte little-endian header. A reader is made from
 * such bytes or a path, takes its sample count from the header and clamps frame numbers. Smoothing
 * across frames belongs to the writing side: frames put together by nadirFile read back unchanged.
 * A writer needs a source height before it can write to a path.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"

#include <gtest/gtest.h>

#include "platform/foundation/ByteWriter.h"
#include "platform/foundation/TestFolder.h"

namespace {

using platform::media::Time;

// The writer tests use 40 samples per frame, the count they then expect in the header.
std::vector<uint32_t> frameOf(uint32_t value) { return std::vector<uint32_t>(40, value); }

// A nadir file of `frames` frames of 40 samples (frame f holds f + 1 everywhere), plus `extra` bytes.
platform::Bytes nadirFile(uint32_t sampleCount, size_t frames, size_t extra = 0) {
  platform::ByteWriter w;
  // The field sizes are 1 + 4 + 4 + 4 + 8 + 4 = 25 bytes, and the samples must start right after
  // them. The order here has to match what HeaderBytesAtTheirOffsets checks for the writer.
  w.writeU8(1).writeU32LE(sampleCount).writeU32LE(80).writeU32LE(1080).writeU64LE(1001).writeU32LE(30000);
  // With no frames nothing is written here, so a test can claim a huge sample count in the header
  // without building a huge file.
  for (size_t f = 0; f < frames; ++f)
    for (uint32_t i = 0; i < sampleCount; ++i) w.writeU32LE(std::bit_cast<uint32_t>(static_cast<float>(f + 1)));
  for (size_t i = 0; i < extra; ++i) w.writeU8(0);
  return w.take();
}

TEST(NadirSerializerTest, LaterFramesAreSmoothed) {
  ZVNadirSerializer writer(Time::make(0, 1));
  writer.addNadirOffsetsArray(frameOf(10));
  writer.addNadirOffsetsArray(frameOf(20));
  writer.setSourceHeight(1);
  const auto reader = ZVNadirSerializer::initWithData(writer.data());
  ASSERT_TRUE(reader);
  std::vector<float> out(40);
  ASSERT_TRUE(reader->fillFloatArray(out, 0));
  // The first frame has no frame before it to blend with, so it is stored as given.
  EXPECT_EQ(out[7], 10.0f);
  ASSERT_TRUE(reader->fillFloatArray(out, 1));
  EXPECT_EQ(out[7], 11.5f);
  // Each later frame takes 0.15 of its own value and 0.85 of the one before: 3 + 8.5 = 11.5.
  // 0.14999998f is what 1 - 0.85f comes to in float, and the exact comparison holds the code to
  // those weights.
  EXPECT_EQ(out[7], 20.0f * 0.14999998f + 10.0f * 0.85f);
}

TEST(NadirSerializerTest, HeaderBytesAtTheirOffsets) {
  ZVNadirSerializer writer(Time::make(1001, 30000));
  writer.setSourceHeight(1920);
  writer.addNadirOffsetsArray(frameOf(3));
  const platform::Bytes bytes = writer.data();
  // 40 floats of 4 bytes make 160.
  ASSERT_EQ(bytes.size(), 25u + 160u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(platform::Bytes(bytes.begin() + 1, bytes.begin() + 5), (platform::Bytes{40, 0, 0, 0}));
  EXPECT_EQ(platform::Bytes(bytes.begin() + 5, bytes.begin() + 9), (platform::Bytes{80, 0, 0, 0}));
  // 1920 is 0x0780, stored low byte first. The time below follows suit: 1001 is 0x03E9 in eight
  // bytes and 30000 is 0x7530 in four.
  EXPECT_EQ(platform::Bytes(bytes.begin() + 9, bytes.begin() + 13), (platform::Bytes{0x80, 0x07, 0, 0}));
  EXPECT_EQ(platform::Bytes(bytes.begin() + 13, bytes.begin() + 21), (platform::Bytes{0xE9, 0x03, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(platform::Bytes(bytes.begin() + 21, bytes.begin() + 25), (platform::Bytes{0x30, 0x75, 0, 0}));
}

TEST(NadirSerializerTest, WriteAndReadBack) {
  platform::testing::TestFolder folder;
  ZVNadirSerializer writer(Time::make(1001, 30000));
  writer.addNadirOffsetsArray(frameOf(7));
  EXPECT_FALSE(writer.writeNadirOffsetsDataToPath(folder / "nadir.bin"));  // no source height yet
  // The height is needed before anything touches the disk, so a refused write leaves no empty file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "nadir.bin"));
  writer.setSourceHeight(960);
  ASSERT_TRUE(writer.writeNadirOffsetsDataToPath(folder / "nadir.bin"));
  EXPECT_FALSE(writer.writeNadirOffsetsDataToPath(folder / "no/such/folder/nadir.bin"));

  const auto reader = ZVNadirSerializer::initWithFilePath(folder / "nadir.bin");
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->readMode());
  EXPECT_EQ(reader->sampleCount(), 40u);
  EXPECT_EQ(reader->searchRange(), 80u);
  EXPECT_EQ(reader->sourceHeight(), 960u);
  EXPECT_EQ(reader->startingOffset().value(), 1001);
  EXPECT_EQ(reader->startingOffset().timescale(), 30000);
  EXPECT_TRUE(reader->startingOffset().isValid());
  std::vector<float> out(40);
  ASSERT_TRUE(reader->fillFloatArray(out, 0));
  EXPECT_EQ(out, std::vector<float>(40, 7.0f));
  EXPECT_FALSE(ZVNadirSerializer::initWithFilePath(folder / "missing.bin"));
}

TEST(NadirSerializerTest, FrameLookupsClamp) {
  const auto reader = ZVNadirSerializer::initWithData(nadirFile(40, 3));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->frameCount(), 3u);
  std::vector<float> out(40);
  // Index 8 is past the three frames and clamps to the last, which holds 3; -3 clamps to the
  // first.
  ASSERT_TRUE(reader->fillFloatArray(out, 3 + 5));
  EXPECT_EQ(out[0], 3.0f);
  ASSERT_TRUE(reader->fillFloatArray(out, -3));
  EXPECT_EQ(out[0], 1.0f);
}

TEST(NadirSerializerTest, UnusableFilesGiveNoReader) {
  EXPECT_FALSE(ZVNadirSerializer::initWithData(nadirFile(40, 0)));        // exactly the header
  EXPECT_FALSE(ZVNadirSerializer::initWithData(nadirFile(40, 0, 159)));   // less than one frame
  EXPECT_FALSE(ZVNadirSerializer::initWithData(nadirFile(0, 0, 400)));    // no samples per frame
  // The header claims a frame of almost 16 GiB while 64 bytes follow, so no whole frame is there
  // and the file is refused.
  EXPECT_FALSE(ZVNadirSerializer::initWithData(nadirFile(0xFFFFFFFF, 0, 64)));
  EXPECT_FALSE(ZVNadirSerializer::initWithData(platform::Bytes(24, 0)));  // a short header
  // A partial frame after whole ones is dropped.
  const auto reader = ZVNadirSerializer::initWithData(nadirFile(40, 2, 100));
  ASSERT_TRUE(reader);
  // Two frames take 320 bytes; the 100 left over are less than the 160 of a third.
  EXPECT_EQ(reader->frameCount(), 2u);
}

TEST(NadirSerializerTest, SampleCountThatDoesNotFitTheBufferIsRefused) {
  // 64 samples per frame is a valid file, so the reader is made; the refusal comes at the lookup,
  // when the caller's 40 floats cannot hold a frame. The -1 fill shows that nothing was written
  // before the refusal.
  const auto reader = ZVNadirSerializer::initWithData(nadirFile(64, 1));
  ASSERT_TRUE(reader);
  std::vector<float> small(40, -1);
  EXPECT_FALSE(reader->fillFloatArray(small, 0));
  EXPECT_EQ(small, std::vector<float>(40, -1));
  // And a writer answers no lookups; a reader takes no frames.
  ZVNadirSerializer writer(Time::zero());
  writer.addNadirOffsetsArray(frameOf(1));
  std::vector<float> out(40);
  EXPECT_FALSE(writer.fillFloatArray(out, 0));
  // The call has no return value to report the refusal, so the unchanged frame count is what shows
  // it.
  reader->addNadirOffsetsArray(std::vector<uint32_t>(64, 9));
  EXPECT_EQ(reader->frameCount(), 1u);
}

}  // namespace
