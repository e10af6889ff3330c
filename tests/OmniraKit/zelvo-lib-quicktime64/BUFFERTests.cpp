/*
 * Exercises a file-like stream over a fixed block of memory, with reads, writes and seeks that
 * share one position. Reads and writes stop at the end of the block and return a number of bytes,
 * not of items, while seeking checks no bounds, so the position may lie outside the data.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "zelvo-lib-quicktime64/BUFFER.h"

namespace {

struct Stream {
  Stream() {
    // Each byte holds its own index, so the first byte read tells which position it came from.
    std::iota(data.begin(), data.end(), 0);
    stream = buffer_open(data.data(), data.size());
  }
  ~Stream() { buffer_close(stream); }
  std::array<uint8_t, 100> data;
  BUFFER* stream;
};

TEST(BUFFER, ReadsCountBytesAndStopAtTheEnd) {
  struct Case {
    uint64_t position, size, count, copied;
  } cases[] = {
      {88, 4, 10, 12},                 // 10 items of 4 with 12 bytes left
      {0, 4, 10, 40},
      {0, 0, 10, 0},
      {100, 1, 1, 0},                  // at the end
      {UINT64_MAX - 3, 1, 8, 0},       // a wrapped-around position
      {96, UINT64_MAX, 2, 4},          // a product that overflows
      {96, 1, UINT64_MAX, 4},
  };
  for (const auto& c : cases) {
    Stream s;
    buffer_seek(s.stream, static_cast<int64_t>(c.position), 0);
    std::array<uint8_t, 100> out{};
    EXPECT_EQ(buffer_read(out.data(), c.size, c.count, s.stream), c.copied) << c.position << " " << c.size << " " << c.count;
    if (c.copied) {
      EXPECT_EQ(out[0], static_cast<uint8_t>(c.position));
    }
    // The position moves by what was copied, not by what was requested.
    EXPECT_EQ(buffer_tell(s.stream), c.position + c.copied);
  }
  uint8_t out[4];
  EXPECT_EQ(buffer_read(out, 1, 4, nullptr), 0u);
  EXPECT_EQ(buffer_read(nullptr, 1, 4, Stream().stream), 0u);
}

TEST(BUFFER, WritesNeverGrowTheStream) {
  Stream s;
  buffer_seek(s.stream, 98, 0);
  const uint8_t in[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  EXPECT_EQ(buffer_write(in, 1, 5, s.stream), 2u);
  EXPECT_EQ(s.data[98], 0xA1);
  EXPECT_EQ(s.data[99], 0xA2);
  EXPECT_EQ(buffer_tell(s.stream), 100u);
  EXPECT_EQ(buffer_write(in, 1, 5, s.stream), 0u);
  EXPECT_EQ(buffer_write(nullptr, 1, 5, s.stream), 0u);
  const std::array<uint8_t, 100> whole{};
  buffer_seek(s.stream, 0, 0);
  // The product of the two sizes wraps around to 1, yet all 100 bytes must be written. The source
  // is exactly as long as the stream, so stopping at the stream's end also keeps the read in
  // bounds.
  EXPECT_EQ(buffer_write(whole.data(), UINT64_MAX, UINT64_MAX, s.stream), 100u);
}

TEST(BUFFER, SeekFromEachOrigin) {
  Stream s;
  struct Case {
    int64_t offset;
    int whence;
    uint64_t position;
  } cases[] = {{-4, 2, 96}, {10, 0, 10}, {5, 1, 15}, {-20, 1, UINT64_MAX - 4}, {3, 7, UINT64_MAX - 4}};
  // The cases run in sequence on one stream: 5 from the current position turns 10 into 15, then
  // -20 wraps below zero to UINT64_MAX - 4. The unknown origin 7 still returns 0 and leaves the
  // position there.
  for (const auto& c : cases) {
    EXPECT_EQ(buffer_seek(s.stream, c.offset, c.whence), 0);
    EXPECT_EQ(buffer_tell(s.stream), c.position);
  }
  uint8_t out[1];
  EXPECT_EQ(buffer_read(out, 1, 1, s.stream), 0u);
  EXPECT_EQ(buffer_seek(nullptr, 1, 0), 0);
  EXPECT_EQ(buffer_tell(nullptr), 0u);
}

}  // namespace
