/*
 * Fixes the rules for the read position of a parser that walks a byte buffer from front to back. A
 * read that does not fit returns nullopt and leaves the position alone, while text that fits but
 * is not valid UTF-8 is consumed all the same. Setting the length limits later reads, and setting
 * new data swaps the buffer without moving the position.
 */
#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

#include <gtest/gtest.h>

#include <optional>

using platform::Bytes;

TEST(ZVDataParser, AReadThatDoesNotFitGivesNothingAndDoesNotMove) {
  ZVDataParser parser(Bytes{0x01, 0x02, 0x03});
  // The high byte comes first: 0x01 * 256 + 0x02 = 258.
  EXPECT_EQ(parser.extractShort(), 258);
  EXPECT_EQ(parser.extractShort(), std::nullopt);
  EXPECT_EQ(parser.numberOfParsedBytes(), 2u);
  EXPECT_EQ(parser.extractBytes(2), std::nullopt);
  EXPECT_EQ(parser.extractString(2), std::nullopt);
  EXPECT_EQ(parser.numberOfParsedBytes(), 2u);
  EXPECT_EQ(parser.extractByte(), 3);
  EXPECT_EQ(parser.extractByte(), std::nullopt);
  EXPECT_EQ(parser.extractBytes(0), std::nullopt) << "at the end even an empty read fails";
  EXPECT_EQ(parser.numberOfParsedBytes(), 3u);

  ZVDataParser single(Bytes{0xFF});
  EXPECT_EQ(single.extractShort(), std::nullopt);
  EXPECT_EQ(single.numberOfParsedBytes(), 0u);
  EXPECT_EQ(single.extractByte(), 0xFF);
}

// A count of zero gives the value 0 while bytes remain, but nothing on an empty buffer. A count
// above eight still consumes every byte asked for, though only the last eight fit into the 64-bit
// result.
TEST(ZVDataParser, ExtractBytesReadsBigEndian) {
  struct Case {
    Bytes bytes;
    uint64_t count;
    std::optional<uint64_t> value;
    uint64_t consumed;
  };
  const Case cases[] = {
      {{0x0A, 0x0B, 0x0C}, 3, 0x0A0B0C, 3},
      {{0x0A, 0x0B, 0x0C}, 4, std::nullopt, 0},
      {{0x0A, 0x0B, 0x0C}, 0, 0, 0},
      {{0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}, 8, 0xFFFEFDFCFBFAF9F8, 8},
      // Of more than 8 bytes the last 8 count.
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}, 10, 0x030405060708090A, 10},
      {{}, 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ZVDataParser parser(c.bytes);
    EXPECT_EQ(parser.extractBytes(c.count), c.value);
    EXPECT_EQ(parser.numberOfParsedBytes(), c.consumed);
  }
}

// The position moves by the full length even when the result is nullopt, so the caller cannot read
// the same bytes again in another form.
TEST(ZVDataParser, ExtractStringConsumesEvenInvalidText) {
  struct Case {
    Bytes bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{0x68, 0xC3, 0xA9}, "h\xC3\xA9"},
      {{0xC3, 0x28}, std::nullopt},              // broken sequence
      {{0xC0, 0xAF}, std::nullopt},              // overlong form
      {{0xED, 0xA0, 0x80}, std::nullopt},        // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, std::nullopt},  // above U+10FFFF
      {{0xE2, 0x82}, std::nullopt},              // cut short
  };
  for (const auto& c : cases) {
    ZVDataParser parser(c.bytes);
    EXPECT_EQ(parser.extractString(c.bytes.size()), c.text);
    EXPECT_EQ(parser.numberOfParsedBytes(), c.bytes.size());
  }
  ZVDataParser parser(Bytes{0x41});
  // One byte is still unread, so an empty read succeeds here and yields empty text.
  EXPECT_EQ(parser.extractString(0), "");
  EXPECT_EQ(parser.numberOfParsedBytes(), 0u);
}

TEST(ZVDataParser, LengthBoundsTheReadsAndStaysWithinTheBuffer) {
  ZVDataParser parser(Bytes{0x01, 0x02, 0x03, 0x04});
  // The third byte exists in the buffer but lies beyond the set length, so it cannot be read.
  parser.setLength(2);
  EXPECT_EQ(parser.extractShort(), 0x0102);
  EXPECT_EQ(parser.extractByte(), std::nullopt);
  // Length is held between the position and the buffer size: 100 becomes 4, and 0 becomes 2
  // because two bytes have been read.
  parser.setLength(100);
  EXPECT_EQ(parser.length(), 4u);
  parser.setLength(0);
  EXPECT_EQ(parser.length(), 2u) << "never behind the position";

  parser.setLength(4);
  // The length follows the new buffer, from 4 to 3, while the position stays at 2, so the next
  // read returns the third byte.
  parser.setData(Bytes{0xAA, 0xBB, 0xCC});
  EXPECT_EQ(parser.length(), 3u);
  EXPECT_EQ(parser.extractByte(), 0xCC) << "reads go on in the new buffer";
  EXPECT_EQ(parser.extractByte(), std::nullopt);
}
