/*
 * Drives three file writers through one calling pattern, a buffer plus a byte count, and reads the
 * files back to compare them byte for byte. Two small helpers make the input: one builds a
 * recognisable byte run, the other wraps it in a buffer, optionally behind a prefix. The cases
 * cover staging in blocks, refused writes, and writes at a given position, where a seekable file
 * and a stream behave differently.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <sys/stat.h>

#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/StdOutFileWriter.h"
#include "zelvo-lib-quicktime64/SyncBlockIOFileWriter.h"
#include "zelvo-lib-quicktime64/SyncFileWriter.h"

using namespace testsupport;

namespace {

// The 0xEE bytes before the offset are bait: a writer that starts at the buffer's beginning
// instead of its offset puts them in the file and fails the comparison.
FileBuffer BufferOf(const std::vector<uint8_t>& bytes, uint64_t offset = 0) {
  FileBuffer buffer;
  std::vector<uint8_t> padded(offset, 0xEE);
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  buffer.Append(padded);
  buffer.setOffset(offset);
  buffer.setAvailableLength(bytes.size());
  return buffer;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Writes of every size reach the file in order; between writes the file holds whole blocks only.
TEST(SyncBlockIOFileWriter, StagesSmallWritesAndWritesWholeBlocks) {
  TemporaryFolder folder;
  auto path = (folder / "out.bin").string();
  SyncBlockIOFileWriter writer(path);
  ASSERT_EQ(writer.Granularity(), 512u);
  uint32_t block = 0;
  ASSERT_EQ(BlockFileIO::getFileSystemBlockSize(path, block), 0u);
  // Rounds the file system's block size up to a multiple of 512: 4096 stays 4096, while 1 would
  // become 512.
  uint64_t capacity = (block + 511) / 512 * 512;

  std::vector<uint8_t> expected;
  // The sizes add up to 3 * capacity + 10237, which ends 509 bytes past a 512 boundary, so Close()
  // has to write a partial tail without padding the file.
  const std::vector<size_t> sizes = {1, capacity - 1, 3, 700, capacity * 2 + 5, 512, 0, 9000, 17};
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto bytes = Pattern(sizes[i], static_cast<uint8_t>(i));
    // Bytes start past the buffer's offset.
    ASSERT_EQ(writer.Write(BufferOf(bytes, 3), bytes.size()), 0u) << i;
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(writer.GetFilePos() % 512, 0u) << i;
    EXPECT_EQ(writer.GetFilePos() + writer.StagedBytes(), expected.size()) << i;
    if (i == 1) {
      EXPECT_EQ(writer.GetFilePos(), capacity) << "one byte then the rest of a block writes the block";
      EXPECT_EQ(writer.StagedBytes(), 0u);
    }
  }
  ASSERT_EQ(writer.Close(), 0u);
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(FileWriters, RefuseShortBuffersAndClosedFiles) {
  TemporaryFolder folder;
  auto bytes = BufferOf(Pattern(10, 1));
  SyncFileWriter sync;
  EXPECT_EQ(sync.Write(bytes, 10), FileWriter::kNotOpen);
  SyncBlockIOFileWriter block;
  EXPECT_EQ(block.Write(bytes, 10), FileWriter::kNotOpen);
  EXPECT_EQ(SyncFileWriter().Create((folder / "missing" / "x").string()), FileWriter::kCannotCreate);

  ASSERT_EQ(sync.Create((folder / "a").string()), 0u);
  ASSERT_EQ(block.Create((folder / "b").string()), 0u);
  FileIO file;
  ASSERT_EQ(file.openWrite((folder / "c").string(), FileIO::kWriteNew), 0u);
  StdOutFileWriter out;
  out.SetExplicitFilePointer(&file);
  // The refused 11-byte write must leave nothing behind, since each file is later expected to hold
  // exactly the 10 bytes of the second write.
  for (FileWriter* writer : std::initializer_list<FileWriter*>{&sync, &block, &out}) {
    EXPECT_EQ(writer->Write(bytes, 11), FileWriter::kShortBuffer);
    EXPECT_EQ(writer->Write(bytes, 10), 0u);
    EXPECT_EQ(writer->Close(), 0u);
  }
  EXPECT_EQ(out.GetFilePos(), 10u);
  EXPECT_EQ(ReadFileBytes(folder / "a"), Pattern(10, 1));
  EXPECT_EQ(ReadFileBytes(folder / "b"), Pattern(10, 1));
  file.close();
  EXPECT_EQ(ReadFileBytes(folder / "c"), Pattern(10, 1));
}

TEST(FileWriters, PositionedWrites) {
  TemporaryFolder folder;
  SyncFileWriter sync((folder / "a").string());
  ASSERT_EQ(sync.Write(BufferOf(Pattern(8, 0)), 8), 0u);
  // The arguments are buffer, position, length. The position afterwards is 2 + 2 = 4, not the old
  // end at 8, and bytes 4 to 7 survive.
  ASSERT_EQ(sync.Write(BufferOf({0xAA, 0xBB}), 2, 2), 0u);
  EXPECT_EQ(sync.GetFilePos(), 4u);
  sync.Close();
  auto expected = Pattern(8, 0);
  expected[2] = 0xAA;
  expected[3] = 0xBB;
  EXPECT_EQ(ReadFileBytes(folder / "a"), expected);

  // A stream cannot seek: only its end takes a positioned write.
  FileIO file;
  ASSERT_EQ(file.openWrite((folder / "c").string(), FileIO::kWriteNew), 0u);
  StdOutFileWriter out;
  out.SetExplicitFilePointer(&file);
  ASSERT_EQ(out.Write(BufferOf(Pattern(4, 0)), 4), 0u);
  EXPECT_EQ(out.Write(BufferOf({1}), 0, 1), StdOutFileWriter::kNotSupported);
  EXPECT_EQ(out.Write(BufferOf({1}), 4, 1), 0u);
  EXPECT_EQ(out.GetFilePos(), 5u);
}

}  // namespace
