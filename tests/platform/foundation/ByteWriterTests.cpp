/*
 * Writes integers, strings and raw bytes into a growing buffer and compares the exact bytes
 * produced. The table test then feeds the result to a ByteReader, so the two classes are checked
 * against each other as well as against fixed bytes. The remaining tests cover padding for large
 * widths and the order of chained writes.
 */
#include "platform/foundation/ByteWriter.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/ByteReader.h"

namespace platform {
namespace {

struct WriteCase {
  const char* name;
  std::function<void(ByteWriter&)> write;
  Bytes expected;
  // Reads the same field back.
  std::function<std::optional<uint64_t>(ByteReader&)> readBack;
  // What the reader must return. It differs from the number written in the 24-bit cases:
  // 0xFFA1B2C3 in three bytes loses its top byte and comes back as 0xA1B2C3.
  uint64_t value;
};

TEST(ByteWriterTest, EveryWidthInBothByteOrdersAndBackThroughTheReader) {
  const WriteCase cases[] = {
      {"u8", [](ByteWriter& w) { w.writeU8(0xA1); }, {0xA1}, [](ByteReader& r) { return r.readU8(); }, 0xA1},
      {"u16be", [](ByteWriter& w) { w.writeU16BE(0xA1B2); }, {0xA1, 0xB2},
       [](ByteReader& r) { return r.readU16BE(); }, 0xA1B2},
      {"u16le", [](ByteWriter& w) { w.writeU16LE(0xA1B2); }, {0xB2, 0xA1},
       [](ByteReader& r) { return r.readU16LE(); }, 0xA1B2},
      {"u32be", [](ByteWriter& w) { w.writeU32BE(0xA1B2C3D4); }, {0xA1, 0xB2, 0xC3, 0xD4},
       [](ByteReader& r) { return r.readU32BE(); }, 0xA1B2C3D4},
      {"u32le", [](ByteWriter& w) { w.writeU32LE(0xA1B2C3D4); }, {0xD4, 0xC3, 0xB2, 0xA1},
       [](ByteReader& r) { return r.readU32LE(); }, 0xA1B2C3D4},
      {"u64be", [](ByteWriter& w) { w.writeU64BE(0x0102030405060708); }, {1, 2, 3, 4, 5, 6, 7, 8},
       [](ByteReader& r) { return r.readU64BE(); }, 0x0102030405060708},
      {"u64le", [](ByteWriter& w) { w.writeU64LE(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1},
       [](ByteReader& r) { return r.readU64LE(); }, 0x0102030405060708},
      {"uint24be", [](ByteWriter& w) { w.writeUIntBE(0xFFA1B2C3, 3); }, {0xA1, 0xB2, 0xC3},
       [](ByteReader& r) { return r.readUIntBE(3); }, 0xA1B2C3},
      {"uint24le", [](ByteWriter& w) { w.writeUIntLE(0xFFA1B2C3, 3); }, {0xC3, 0xB2, 0xA1},
       [](ByteReader& r) { return r.readUIntLE(3); }, 0xA1B2C3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.bytes(), c.expected);
    ByteReader reader(writer.bytes());
    EXPECT_EQ(c.readBack(reader), c.value);
    // Shows that the writer added no bytes beyond the field.
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(ByteWriterTest, WidthsAboveEightPadWithZeros) {
  ByteWriter writer;
  // Big-endian puts the eight zeros before 1, 2, and little-endian puts them after 2, 1, so the
  // value sits at opposite ends of the two fields.
  writer.writeUIntBE(0x0102, 10).writeUIntLE(0x0102, 10);
  EXPECT_EQ(writer.bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ByteWriterTest, AppendsFieldsInOrderAfterWhatItWasGiven) {
  ByteWriter writer(Bytes{0xFF});
  writer.writeString("ab").writeBytes(Bytes{}).writeBytes(Bytes{0x00, 0x01}).writeU8(7);
  // One byte given at construction, two of text, none from the empty write, two raw bytes and one
  // integer.
  EXPECT_EQ(writer.size(), 6u);
  EXPECT_EQ(writer.take(), (Bytes{0xFF, 'a', 'b', 0x00, 0x01, 7}));
}

}  // namespace
}  // namespace platform
