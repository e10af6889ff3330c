/*
 * Checks the debug dump writers byte by byte, and readStats as the way back from a headerless
 * file. numberedStats supplies statistics whose values tell where they came from, the writers put
 * them in a temporary folder, and the bytes read back are compared with the memory or with a list
 * worked out by hand. Files with a header go through expectHeader first, and their samples start
 * at byte 64. The edge cases are grids beyond the record, paths that cannot be opened, and missing
 * or short input.
 */
#include "OmniraKit/Renderer/DXRDumps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <vector>

#include "support/TestTools.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TemporaryFolder;
using testsupport::WriteFileBytes;

// Each value names its array and index: b[5] is 20005. The largest, 31349, fits in 16 bits, so no
// two entries are equal.
std::unique_ptr<awb::stats> numberedStats() {
  auto stats = std::make_unique<awb::stats>();
  uint16_t* arrays[4] = {stats->r, stats->g, stats->b, stats->noSat};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 1350; ++i) arrays[k][i] = static_cast<uint16_t>(10000 * k + i);
  return stats;
}

// Puts the value together from the lowest byte up, so the check asks for little-endian files
// whatever the host is. The caller makes sure that four bytes exist at the offset.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[offset + i]} << (8 * i);
  return v;
}

// The header after its "DXR " tag: width, height, 8, sample type, planes, and zeros elsewhere.
void expectHeader(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint32_t type, uint32_t planes) {
  // Stops this helper before it reads past a short file; the calling test itself carries on.
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(std::memcmp(bytes.data(), "DXR ", 4), 0);
  EXPECT_EQ(u32At(bytes, 20), width);
  EXPECT_EQ(u32At(bytes, 24), height);
  EXPECT_EQ(u32At(bytes, 28), 8u);
  EXPECT_EQ(u32At(bytes, 32), type);
  EXPECT_EQ(u32At(bytes, 36), planes);
  // Together with the tag and the five words above, these offsets cover all 64 bytes.
  for (size_t i : {4, 8, 12, 16, 40, 44, 48, 52, 56, 60}) EXPECT_EQ(u32At(bytes, i), 0u) << i;
}

TEST(DXRDumps, StatisticsFilesAndTheirRoundTrip) {
  TemporaryFolder folder;
  const auto stats = numberedStats();
  const std::string raw = folder / "stats.raw", dxr = folder / "stats.dxr";
  writeStats_16bit(stats.get(), 45, 30, raw.c_str());
  writeStats_16bit_DXR(stats.get(), 45, 30, dxr.c_str());

  const std::vector<uint8_t> rawBytes = ReadFileBytes(raw), dxrBytes = ReadFileBytes(dxr);
  // 45 × 30 windows in four arrays of two-byte values make 10800 bytes, and the header adds 64.
  ASSERT_EQ(rawBytes.size(), 10800u);
  ASSERT_EQ(dxrBytes.size(), 10864u);
  expectHeader(dxrBytes, 45, 30, 4, 4);
  // One comparison over the whole record works because its four arrays lie one after another
  // without gaps.
  EXPECT_EQ(std::memcmp(rawBytes.data(), stats.get(), 10800), 0) << "r, g, b, isNotSat in order";
  EXPECT_EQ(std::memcmp(dxrBytes.data() + 64, stats.get(), 10800), 0);

  auto back = std::make_unique<awb::stats>();
  readStats(raw.c_str(), back.get());
  EXPECT_EQ(std::memcmp(back.get(), stats.get(), sizeof(awb::stats)), 0);
}

TEST(DXRDumps, AGridLargerThanTheRecordWritesNothingAndReadsNothingPastIt) {
  TemporaryFolder folder;
  const auto stats = numberedStats();  // on the heap, so a read past it is caught
  for (auto write : {writeStats_16bit, writeStats_16bit_DXR}) {
    const std::string path = folder / "big";
    // 45 × 31 is 1395 windows, more than the 1350 each array holds. The writer must refuse before
    // opening the file, as not even an empty one may appear.
    write(stats.get(), 45, 31, path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // A smaller grid takes the first values of each array.
  const std::string small = folder / "small";
  // Two windows take entries 0 and 1 of each array, packed with no padding up to the full 1350.
  writeStats_16bit(stats.get(), 2, 1, small.c_str());
  const std::vector<uint8_t> bytes = ReadFileBytes(small);
  const uint16_t expected[8] = {0, 1, 10000, 10001, 20000, 20001, 30000, 30001};
  ASSERT_EQ(bytes.size(), sizeof(expected));
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);
}

TEST(DXRDumps, InterleavedInputIsWrittenPlanePerChannel) {
  TemporaryFolder folder;
  const uint8_t image[] = {1, 2, 3, 4, 5, 6};  // 2 × 1 pixels of three channels
  const std::string eight = folder / "image.dxr";
  // The pixels are (1, 2, 3) and (4, 5, 6), so the planes come out as 1 4, then 2 5, then 3 6.
  writeBuffer_8bit_DXR_Packed(image, 2, 1, 3, eight.c_str());
  std::vector<uint8_t> bytes = ReadFileBytes(eight);
  expectHeader(bytes, 2, 1, 2, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.end()), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));

  // Two rows of two windows of R, G, B, isNotSat.
  std::vector<uint16_t> texels(16);
  // The values run from 100 to 115, four to a window. The first plane takes every fourth one from
  // 100: 100, 104, 108, 112.
  std::iota(texels.begin(), texels.end(), uint16_t{100});
  const std::string packed = folder / "packed.dxr";
  writeStats_16bit_DXR_Packed(texels.data(), 2, 2, packed.c_str());
  bytes = ReadFileBytes(packed);
  expectHeader(bytes, 2, 2, 4, 4);
  ASSERT_EQ(bytes.size(), 64u + 32);
  std::vector<uint16_t> planes(16);
  std::memcpy(planes.data(), bytes.data() + 64, 32);
  EXPECT_EQ(planes, (std::vector<uint16_t>{100, 104, 108, 112, 101, 105, 109, 113, 102, 106, 110, 114, 103, 107,
                                           111, 115}));
}

TEST(DXRDumps, SamplesAreWrittenWithAndWithoutTheHeader) {
  TemporaryFolder folder;
  std::vector<uint16_t> samples(2 * 2 * 3);
  std::iota(samples.begin(), samples.end(), uint16_t{0x0101});
  const std::string dxr = folder / "s.dxr", raw = folder / "s.raw";
  // The middle number is the width: the 3 must turn up in the header's width field. The 12 samples
  // take 24 bytes.
  writeFile_DXR(samples.data(), dxr.c_str(), 2, 3, 2);
  writeFile(samples.data(), raw.c_str(), 2, 3, 2);
  const std::vector<uint8_t> dxrBytes = ReadFileBytes(dxr), rawBytes = ReadFileBytes(raw);
  expectHeader(dxrBytes, 3, 2, 4, 2);
  ASSERT_EQ(rawBytes.size(), 24u);
  EXPECT_EQ(std::memcmp(rawBytes.data(), samples.data(), 24), 0);
  EXPECT_EQ(std::vector<uint8_t>(dxrBytes.begin() + 64, dxrBytes.end()), rawBytes);

  const uint8_t bytes8[4] = {9, 8, 7, 6};
  const std::string d8 = folder / "s8.dxr";
  writeFile_DXR_8bit(bytes8, d8.c_str(), 1, 4, 1);
  const std::vector<uint8_t> d8Bytes = ReadFileBytes(d8);
  // Eight-bit samples carry type 2 in the header, where the 16-bit files above carry 4.
  expectHeader(d8Bytes, 4, 1, 2, 1);
  EXPECT_EQ(std::vector<uint8_t>(d8Bytes.begin() + 64, d8Bytes.end()), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST(DXRDumps, YUVFileIsLumaThenTheEvenRowsOfHalfWidthChroma) {
  TemporaryFolder folder;
  std::vector<uint8_t> luma(15), chroma(4);
  std::iota(luma.begin(), luma.end(), uint8_t{1});
  std::iota(chroma.begin(), chroma.end(), uint8_t{200});
  const std::string path = folder / "frame.yuv";
  // The height comes first: 3 rows of 5. Rows 0 and 2 each add 5 / 2 = 2 chroma bytes, so the file
  // has 15 + 4 = 19 bytes.
  writeFile_YUV(luma.data(), chroma.data(), path.c_str(), 3, 5);
  std::vector<uint8_t> expected = luma;
  expected.insert(expected.end(), chroma.begin(), chroma.end());
  EXPECT_EQ(ReadFileBytes(path), expected) << "15 luma bytes, then 2 pieces of 2 chroma bytes";

  const std::string empty = folder / "empty.yuv";
  // Zero rows still create the file; it just stays empty.
  writeFile_YUV(luma.data(), chroma.data(), empty.c_str(), 0, 5);
  ASSERT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(DXRDumps, AnUnwritablePathPrintsOnceAndCreatesNothing) {
  TemporaryFolder folder;
  const std::string path = folder / "missing" / "stats.raw";
  const auto stats = numberedStats();
  testing::internal::CaptureStdout();
  writeStats_16bit(stats.get(), 45, 30, path.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();
  // The comparison is exact, so a second message or any other output fails too.
  EXPECT_EQ(printed, "Write: Could not open file for writing. Abort.\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DXRDumps, ReadingKeepsWhatAMissingOrShortFileDoesNotCover) {
  TemporaryFolder folder;
  auto stats = numberedStats();
  // A second copy to compare with, since readStats writes into the first.
  const auto original = numberedStats();
  readStats((folder / "none").c_str(), stats.get());
  EXPECT_EQ(std::memcmp(stats.get(), original.get(), sizeof(awb::stats)), 0);

  // The r array takes 1350 × 2 = 2700 bytes, so the four extra bytes reach just g[0] and g[1].
  // 0xFFFF is not among the numbered values, which makes it plain where the reading stopped.
  WriteFileBytes(folder / "short", std::vector<uint8_t>(2700 + 4, 0xFF));
  readStats((folder / "short").c_str(), stats.get());
  for (int i = 0; i < 1350; ++i) ASSERT_EQ(stats->r[i], 0xFFFF);
  EXPECT_EQ(stats->g[0], 0xFFFF);
  EXPECT_EQ(stats->g[1], 0xFFFF);
  EXPECT_EQ(stats->g[2], original->g[2]);
  EXPECT_EQ(stats->noSat[5], original->noSat[5]);
}

}  // namespace
