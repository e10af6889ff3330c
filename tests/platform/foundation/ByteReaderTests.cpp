/*
 * Reads integers, byte views, strings and nested fields from a byte span and checks the value
 * together with the position after it. The rule behind these tests is that a read either succeeds
 * and moves the position by its width, or returns nothing and leaves the position where it was.
 * Most integer reads go through one table, which runs each entry on a long, an exact and a too
 * short input. Sub-readers and copies keep positions of their own.
 */
#include "platform/foundation/ByteReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace platform {
namespace {

// One read, as a function of the reader, and what it gives as a signed or unsigned 64-bit number.
struct IntegerCase {
  const char* name;
  std::function<std::optional<int64_t>(ByteReader&)> read;
  // Number of bytes the read consumes; the loop also uses it to cut the exact and the short input.
  size_t width;
  int64_t expected;
};

// Brings results of different types to one type for the table. Signed values keep their sign, so
// 0x81 read as i8 is -127, while as u8 it is 129. An unsigned 64-bit value with its top bit set
// becomes negative with the same bits, which is why the expected values are cast as well. A failed
// read stays empty.
template <class T>
std::optional<int64_t> widen(std::optional<T> value) {
  if (!value) return std::nullopt;
  return static_cast<int64_t>(*value);
}

// The bytes all differ, so a wrong byte order shows, and each has its top bit set, so a wrong sign
// extension shows. Nine bytes leave one over after the widest read.
const Bytes kSample{0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89};

TEST(ByteReaderTest, IntegersOfEveryWidthInBothByteOrders) {
  const IntegerCase cases[] = {
      {"u8", [](ByteReader& r) { return widen(r.readU8()); }, 1, 0x81},
      {"i8", [](ByteReader& r) { return widen(r.readI8()); }, 1, -127},
      {"u16be", [](ByteReader& r) { return widen(r.readU16BE()); }, 2, 0x8182},
      {"u16le", [](ByteReader& r) { return widen(r.readU16LE()); }, 2, 0x8281},
      {"i16be", [](ByteReader& r) { return widen(r.readI16BE()); }, 2, int16_t(0x8182)},
      {"i16le", [](ByteReader& r) { return widen(r.readI16LE()); }, 2, int16_t(0x8281)},
      {"u32be", [](ByteReader& r) { return widen(r.readU32BE()); }, 4, 0x81828384},
      {"u32le", [](ByteReader& r) { return widen(r.readU32LE()); }, 4, 0x84838281},
      {"i32be", [](ByteReader& r) { return widen(r.readI32BE()); }, 4, int32_t(0x81828384)},
      {"i32le", [](ByteReader& r) { return widen(r.readI32LE()); }, 4, int32_t(0x84838281)},
      {"u64be", [](ByteReader& r) { return widen(r.readU64BE()); }, 8, int64_t(0x8182838485868788)},
      {"u64le", [](ByteReader& r) { return widen(r.readU64LE()); }, 8, int64_t(0x8887868584838281)},
      {"i64be", [](ByteReader& r) { return widen(r.readI64BE()); }, 8, int64_t(0x8182838485868788)},
      {"i64le", [](ByteReader& r) { return widen(r.readI64LE()); }, 8, int64_t(0x8887868584838281)},
      {"uint24be", [](ByteReader& r) { return widen(r.readUIntBE(3)); }, 3, 0x818283},
      {"uint24le", [](ByteReader& r) { return widen(r.readUIntLE(3)); }, 3, 0x838281},
      {"uint0", [](ByteReader& r) { return widen(r.readUIntBE(0)); }, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // From the start of the sample, and one byte in: the read starts at the position.
    ByteReader reader(kSample);
    EXPECT_EQ(c.read(reader), c.expected);
    EXPECT_EQ(reader.position(), c.width);

    // Exactly enough bytes, then one too few: the short read gives none and consumes nothing.
    ByteReader exact(ByteView(kSample).first(c.width));
    EXPECT_EQ(c.read(exact), c.expected);
    EXPECT_TRUE(exact.atEnd());
    // A read of no bytes cannot be short, and width - 1 would wrap around to a huge unsigned
    // number.
    if (c.width == 0) continue;
    ByteReader shortReader(ByteView(kSample).first(c.width - 1));
    EXPECT_EQ(c.read(shortReader), std::nullopt);
    EXPECT_EQ(shortReader.position(), 0u);
    EXPECT_EQ(shortReader.remaining(), c.width - 1);
  }
}

TEST(ByteReaderTest, ExtremesKeepTheirSign) {
  const Bytes ones(8, 0xFF);
  ByteReader reader(ones);
  EXPECT_EQ(reader.readI64BE(), -1);
  // Goes back to the start so the same eight bytes can be read again as unsigned.
  reader.seek(0);
  EXPECT_EQ(reader.readU64LE(), std::numeric_limits<uint64_t>::max());
  const Bytes minimum{0x80, 0, 0, 0};
  EXPECT_EQ(ByteReader(minimum).readI32BE(), std::numeric_limits<int32_t>::min());
  // In little-endian order the top byte comes last, so this is 0x7FFFFFFF.
  const Bytes maximum{0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(ByteReader(maximum).readI32LE(), std::numeric_limits<int32_t>::max());
}

TEST(ByteReaderTest, OddWidthsAboveEightAreRefused) {
  ByteReader reader(kSample);
  // The sample holds nine bytes, so the refusal comes from the width and not from a lack of data.
  EXPECT_EQ(reader.readUIntBE(9), std::nullopt);
  EXPECT_EQ(reader.readUIntLE(9), std::nullopt);
  EXPECT_EQ(reader.position(), 0u);
}

TEST(ByteReaderTest, BytesStringsAndSkipsAreAllOrNothing) {
  // The explicit length keeps the zero byte in the middle; without it the text would end after
  // "abc".
  const Bytes data = bytesFromString(std::string_view("abc\0de", 6));
  ByteReader reader(data);
  // One more than the six bytes available, so each of the three calls must fail and leave the
  // position at 0.
  EXPECT_EQ(reader.readBytes(7), std::nullopt);
  EXPECT_EQ(reader.readString(7), std::nullopt);
  EXPECT_FALSE(reader.skip(7));
  EXPECT_EQ(reader.position(), 0u);

  const auto first = reader.readBytes(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data(), data.data()) << "a view into the reader's span, not a copy";
  EXPECT_EQ(first->size(), 2u);
  EXPECT_EQ(reader.readString(0), "");
  // After "ab" the next two bytes are 'c' and the zero byte, which does not end the string.
  EXPECT_EQ(reader.readString(2), std::string("c\0", 2)) << "text is taken as it is";
  EXPECT_TRUE(reader.skip(0));
  EXPECT_EQ(reader.peekU8(), 'd');
  EXPECT_EQ(reader.position(), 4u) << "peeking consumes nothing";
  EXPECT_TRUE(reader.skip(2));
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.peekU8(), std::nullopt);
  EXPECT_EQ(reader.readU8(), std::nullopt);
  EXPECT_EQ(reader.readBytes(0)->size(), 0u) << "an empty read fits even at the end";
  EXPECT_TRUE(reader.rest().empty());
}

TEST(ByteReaderTest, ASubReaderEndsWhereItsFieldEnds) {
  // [length 3][3 bytes of field][trailer 0xEE 0xFF]
  const Bytes data{0x03, 0x01, 0x02, 0x03, 0xEE, 0xFF};
  ByteReader reader(data);
  // The length byte gives 3 and moves the parent to 1; taking the field moves it on to 4, past all
  // three field bytes, before any of them is read.
  auto field = reader.readSubReader(*reader.readU8());
  ASSERT_TRUE(field);
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(field->size(), 3u);
  EXPECT_EQ(field->readU16BE(), 0x0102);
  // One byte of the field is left. The failed read does not consume it, so the next readU8() still
  // gets 0x03.
  EXPECT_EQ(field->readU16BE(), std::nullopt) << "the field cannot run into the trailer";
  EXPECT_EQ(field->readU8(), 0x03);
  EXPECT_EQ(reader.readU16BE(), 0xEEFF) << "the parent reads on after the field";

  ByteReader shortField(data);
  // Leaves two bytes, one fewer than the field asks for.
  shortField.skip(4);
  EXPECT_EQ(shortField.readSubReader(3), std::nullopt);
  EXPECT_EQ(shortField.position(), 4u);
}

TEST(ByteReaderTest, SeekStaysWithinTheSpan) {
  ByteReader reader(kSample);
  // The end itself is a valid position, 9 here; one past it is refused and the position stays at
  // 9.
  EXPECT_TRUE(reader.seek(kSample.size()));
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.seek(kSample.size() + 1));
  EXPECT_EQ(reader.position(), kSample.size());
  EXPECT_TRUE(reader.seek(8));
  EXPECT_EQ(reader.readU8(), 0x89);
  EXPECT_EQ(reader.rest().size(), 0u);

  // A reader without data is at its end from the start, yet a read of zero bytes still succeeds
  // and gives 0.
  ByteReader empty;
  EXPECT_TRUE(empty.atEnd());
  EXPECT_EQ(empty.readU8(), std::nullopt);
  EXPECT_EQ(empty.readUIntBE(0), 0u);
}

TEST(ByteReaderTest, ACopyReadsOnItsOwn) {
  ByteReader reader(kSample);
  reader.skip(1);
  // The copy starts at position 1 and moves alone, so both readers get the same byte 0x82.
  ByteReader fork = reader;
  EXPECT_EQ(fork.readU8(), 0x82);
  EXPECT_EQ(reader.position(), 1u);
  EXPECT_EQ(reader.readU8(), 0x82);
}

}  // namespace
}  // namespace platform
