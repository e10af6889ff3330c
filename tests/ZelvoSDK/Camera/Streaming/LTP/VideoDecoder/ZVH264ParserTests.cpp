#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVH264Parser.h"

#include <gtest/gtest.h>

namespace {

struct Found {
  bool found;
  uint64_t location;
  uint64_t length;
  uint8_t type;
  friend bool operator==(const Found&, const Found&) = default;
};

Found find(const platform::Bytes& bytes, size_t offset = 0) {
  Found f{false, 99, 99, 99};
  f.found = ZVH264Parser::findNextNalUnit(bytes.data() + offset, bytes.size() - offset, &f.location, &f.length, &f.type);
  return f;
}

TEST(ZVH264ParserTest, FindsUnitsBehindThreeAndFourByteStartCodes) {
  const platform::Bytes example{0, 0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 0, 1, 0x68, 0xCC};
  EXPECT_EQ(find(example), (Found{true, 4, 3, 7}));
  EXPECT_EQ(find(example, 7), (Found{true, 4, 2, 8}));
  struct Case {
    platform::Bytes bytes;
    Found expected;
  };
  const Case cases[] = {
      {{0, 0, 1, 0x65, 1, 2, 0, 0, 1, 0x41}, {true, 3, 3, 5}},
      {{9, 9, 0, 0, 1, 0x06, 5, 5}, {true, 5, 3, 6}},       // bytes ahead of the start code
      {{0, 0, 1, 0x65}, {false, 0, 0, 0}},                  // four bytes or fewer: nothing
      {{1, 2, 3, 4, 5, 6, 7, 8}, {false, 0, 0, 0}},         // no start code
      {{0, 0, 0, 1, 0x09, 0, 0, 0, 1}, {true, 4, 1, 9}},    // ends before the next code's first zero
      {{0, 0, 0, 1, 0, 0, 1, 0x41, 0x9A}, {false, 0, 0, 0}},  // empty unit
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.bytes), c.expected);
}

platform::Bytes unit(uint8_t header, size_t length) {
  platform::Bytes u(length, 0xA5);
  u[0] = header;
  return u;
}

TEST(ZVH264ParserTest, WritesEveryUnitBehindAFourByteLengthIntoItsOwnBuffer) {
  // Four-byte codes for the parameter sets, a three-byte code for the slice (the case that could
  // not be rewritten in place), bytes ahead of the first code, and a 512-byte unit.
  const platform::Bytes sps = unit(0x67, 6);
  const platform::Bytes pps = unit(0x68, 4);
  const platform::Bytes slice = unit(0x65, 512);
  platform::Bytes annexB{0xEE};
  for (const auto* part : {&sps, &pps}) {
    annexB.insert(annexB.end(), {0, 0, 0, 1});
    annexB.insert(annexB.end(), part->begin(), part->end());
  }
  annexB.insert(annexB.end(), {0, 0, 1});
  annexB.insert(annexB.end(), slice.begin(), slice.end());
  const platform::Bytes source = annexB;

  auto output = ZVBlockBuffer::blockBufferWithIdentifier(0, 16);
  ZVH264Parser::ParameterSets sets;
  ASSERT_TRUE(ZVH264Parser::writeLengthPrefixed(annexB, *output, &sets));
  EXPECT_EQ(annexB, source);  // the source is only read

  platform::Bytes expected;
  for (const auto* part : {&sps, &pps, &slice}) {
    const uint32_t n = static_cast<uint32_t>(part->size());
    expected.insert(expected.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                                     static_cast<uint8_t>(n)});
    expected.insert(expected.end(), part->begin(), part->end());
  }
  EXPECT_EQ(platform::Bytes(output->bytes(), output->bytes() + output->length()), expected);
  EXPECT_EQ(platform::Bytes(sets.sps.begin(), sets.sps.end()), sps);
  EXPECT_EQ(platform::Bytes(sets.pps.begin(), sets.pps.end()), pps);

  // A unit without units leaves the output empty.
  ASSERT_TRUE(ZVH264Parser::writeLengthPrefixed(platform::Bytes{1, 2, 3, 4, 5, 6}, *output, &sets));
  EXPECT_EQ(output->length(), 0u);
  EXPECT_TRUE(sets.sps.empty());
}

}  // namespace
