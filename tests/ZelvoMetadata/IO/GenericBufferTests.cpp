/*
 * Checks that a buffer aligns its memory, grows past its first capacity and refuses an impossible
 * size, and that a file reader fills such a buffer with no more than the file holds.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/IO/SyncFileReader.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

namespace {

TEST(GenericBuffer, AllocAlignsAndAppendGrows) {
  GenericBuffer buffer;
  ASSERT_EQ(buffer.Alloc(10, 64), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 64, 0u);
  EXPECT_EQ(buffer.capacity(), 10u);
  const uint8_t a[] = {1, 2, 3};
  const uint8_t b[12] = {9};
  // Three bytes and then twelve exceed the capacity of 10, so the second append has to grow the
  // buffer and keep the first three.
  ASSERT_EQ(buffer.Append(a), 0u);
  ASSERT_EQ(buffer.Append(b), 0u);
  EXPECT_EQ(buffer.availableLength(), 15u);
  EXPECT_EQ(buffer.bytes()[2], 3);
  EXPECT_EQ(buffer.bytes()[3], 9);
  EXPECT_EQ(buffer.Alloc(UINT64_MAX), GenericBuffer::kOutOfMemory);
}

TEST(SyncFileReader, ReadsNoMoreThanTheFileHolds) {
  testsupport::TemporaryFolder folder;
  testsupport::WriteFileBytes(folder / "f", {1, 2, 3, 4, 5});
  SyncFileReader reader;
  ASSERT_EQ(reader.Open((folder / "f").string()), 0u);
  GenericBuffer buffer;
  // A size from a hostile file asks for far more than there is.
  ASSERT_EQ(reader.Read(buffer, 3, UINT64_MAX), 0u);
  ASSERT_EQ(reader.Wait(buffer), 0u);
  // From offset 3 of a 5-byte file only the values 4 and 5 remain.
  EXPECT_EQ(buffer.availableLength(), 2u);
  EXPECT_EQ(buffer.bytes()[0], 4);
  ASSERT_EQ(reader.Read(buffer, 100, 16), 0u);
  EXPECT_EQ(buffer.availableLength(), 0u);
  EXPECT_NE(SyncFileReader().Open((folder / "missing").string()), 0u);
}

}  // namespace
