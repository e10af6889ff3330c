/*
 * Tests the binary property list codec, first on a broad sample and then on input that must be
 * refused. The sample has to survive encoding and decoding unchanged, and no shorter prefix of it
 * may decode. The remaining tests assemble lists by hand with ByteWriter: header, objects, offset
 * table, then the trailer that locates the table and the root object. They cover a cycle, an
 * absurd length and shared references that expand exponentially.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/ByteWriter.h"

namespace {

using platform::Bytes;
using platform::PropertyList;

PropertyList sample() {
  PropertyList::Array list;
  for (int i = 0; i < 20; ++i) list.emplace_back(int64_t{i * 1000});  // past 15: a counted header
  return PropertyList(PropertyList::Dictionary{
      {"flag", true},
      {"negative", int64_t{-5}},
      {"big", int64_t{1} << 40},
      {"real", 0.1},
      {"text", "plain"},
      {"wide", "Zürich ☃ 𝄞"},
      {"data", Bytes{1, 2, 3}},
      {"uid", platform::PropertyListUID{300}},
      {"list", std::move(list)},
      {"nested", PropertyList::Dictionary{{"empty", PropertyList::Array{}}}},
  });
}

TEST(PropertyListTest, BinaryRoundTrip) {
  const PropertyList original = sample();
  const Bytes bytes = PropertyList::encodeBinary(original);
  // The 8-byte header and the 32-byte trailer make 40, the least a list can take. It also guards
  // the 8-byte read on the next line.
  ASSERT_GE(bytes.size(), 40u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
  const auto decoded = PropertyList::decodeBinary(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, original);
}

TEST(PropertyListTest, EveryTruncationIsRefused) {
  const Bytes bytes = PropertyList::encodeBinary(sample());
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(PropertyList::decodeBinary(platform::ByteView(bytes.data(), size))) << size;
}

// A one-array list whose only entry refers to itself.
Bytes selfReferencingArray() {
  platform::ByteWriter w;
  w.writeString("bplist00");
  w.writeU8(0xA1).writeU8(0);  // array of one: object 0
  w.writeU8(8);                // offset table: object 0 at 8
  // The trailer: six zero bytes, offset size 1, reference size 1, one object, root 0, table at 10.
  // The table follows the 8-byte header and the 2-byte array.
  w.writeUIntBE(0, 6).writeU8(1).writeU8(1).writeU64BE(1).writeU64BE(0).writeU64BE(10);
  return w.take();
}

TEST(PropertyListTest, CyclesAndHugeCountsAreRefused) {
  EXPECT_FALSE(PropertyList::decodeBinary(selfReferencingArray()));

  platform::ByteWriter w;
  w.writeString("bplist00");
  w.writeU8(0x4F).writeU8(0x13).writeU64BE(uint64_t{1} << 60);  // data of 2^60 bytes
  w.writeU8(8);
  // The data object takes 1 + 1 + 8 = 10 bytes from offset 8, so the table sits at 18. The layout
  // is otherwise valid, leaving the length as the thing to refuse.
  w.writeUIntBE(0, 6).writeU8(1).writeU8(1).writeU64BE(1).writeU64BE(0).writeU64BE(18);
  EXPECT_FALSE(PropertyList::decodeBinary(w.take()));
}

TEST(PropertyListTest, NodeBudgetStopsSharedReferenceBlowUp) {
  // Object i is an array holding object i+1 twice: 2^depth nodes from a few bytes.
  constexpr int kLevels = 30;
  platform::ByteWriter w;
  w.writeString("bplist00");
  std::vector<uint64_t> offsets;
  for (int i = 0; i < kLevels; ++i) {
    offsets.push_back(w.size());
    // Each array takes 3 bytes, so object i starts at 8 + 3i. The final leaf is at 98 and the
    // table at 99, which keeps the offsets within one byte.
    w.writeU8(0xA2).writeU8(static_cast<uint8_t>(i + 1)).writeU8(static_cast<uint8_t>(i + 1));
  }
  offsets.push_back(w.size());
  w.writeU8(0x09);
  const uint64_t table = w.size();
  for (uint64_t offset : offsets) w.writeU8(static_cast<uint8_t>(offset));
  w.writeUIntBE(0, 6).writeU8(1).writeU8(1).writeU64BE(offsets.size()).writeU64BE(0).writeU64BE(table);
  // Expanded in full, this has 2^30 leaves, over a billion, against the 100000 passed here.
  EXPECT_FALSE(PropertyList::decodeBinary(w.take(), {64, 100000}));
}

}  // namespace
