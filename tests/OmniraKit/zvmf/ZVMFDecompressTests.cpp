/*
 * Decodes small hand-written compressed items and checks the bytes, the result codes and the
 * handling of the codebook. A table gives the header fields, first element, channel bit strings
 * and expected outcome of each item; one test decodes them whole, and another decodes the good
 * ones cut at every shorter length. An item is built into a device payload, held by a Parsed and
 * made current with find, which has to come before ZVMF_Decompress because that works on the
 * current item. The codebook hangs on the parser state, so the later tests follow its pointer from
 * call to call and into a copy.
 */
#include "OmniraKit/zvmf/ZVMFDecompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/ZVMFTestSupport.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace {

using namespace zvmftest;

constexpr uint32_t kOK = ZVMF_RESULT_OK;

std::string codes(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// One compressed item and what decoding it must give. `repeat` counts the first element too, so a
// repeat of 5 with a 2-byte element decodes to 10 bytes.
struct Case {
  const char* name;
  char type;
  uint8_t structSize;
  uint16_t repeat;
  Bytes first;
  // Quantizer and bit string of each channel. A channel is one byte of an 8-bit element or one
  // 16-bit half of a wider one, so 'b' with size 3 needs three and 'L' with size 4 needs two.
  std::vector<Channel> channels;
  uint32_t result;
  Bytes decoded;  // stored byte order
};

// Deltas are multiplied by the quantizer and wrap at the channel's width: 40000 + 32768 gives 7232
// in 16 bits, and 10 + 3 * -2 gives 4. Zeros take the value that follows them, not the one before:
// from 100, three zeros and then 5 * 2 make all the later samples 110. After the end code the last
// value fills the samples left.
std::vector<Case> cases() {
  const std::string end(kEnd);
  const std::string escape(kEscape);
  return {
      {"an end code only", 'S', 2, 5, be16(0x1234), {{1, end}}, kOK, be16s({0x1234, 0x1234, 0x1234, 0x1234, 0x1234})},
      {"escape then a large delta", 'S', 2, 3, be16(40000), {{1, codes({escape, "1000000000000000", end})}}, kOK,
       be16s({40000, 7232, 7232})},
      {"zero deltas take the new value", 's', 2, 6, be16(100), {{2, codes({"000", "110100", "0", end})}}, kOK,
       be16s({100, 110, 110, 110, 110, 110})},
      {"signed magnitudes", 's', 2, 4, be16(0), {{3, codes({"10", "0", "1100", "1", end})}}, kOK, be16s({0, 3, -3, -3})},
      {"a run of sixteen zeros", 'B', 1, 20, {5}, {{1, codes({"1111110", "10", "0", end})}}, kOK,
       cat({Bytes{5}, Bytes(19, 6)})},
      {"8-bit channels with their own quantizers", 'b', 3, 3, {1, 2, 3},
       {{1, codes({"10", "0", end})}, {2, codes({"10", "1", end})}, {1, end}}, kOK, {1, 2, 3, 2, 0, 3, 2, 0, 3}},
      {"8-bit escape", 'B', 1, 2, {10}, {{3, codes({escape, "11111110", end})}}, kOK, {10, 4}},
      {"a 4-byte element in two halves", 'L', 4, 2, be32(0x0001FFFF), {{1, codes({"10", "0", end})}, {1, codes({"10", "0", end})}},
       kOK, cat({be32(0x0001FFFF), be32(0x00020000)})},
      {"zeros past the repeat", 'S', 2, 5, be16(1), {{1, codes({"1111110", end})}}, 1, {}},
      {"an escape past the repeat", 'S', 2, 2, be16(1), {{1, codes({escape, "0000000000000001", escape, "0000000000000001", end})}}, 1, {}},
      {"no end code", 'S', 2, 4, be16(1), {{1, "100"}}, 1, {}},
      {"a channel missing", 's', 4, 2, be16s({1, 2}), {{1, end}}, 1, {}},
      {"an 8-byte type", 'j', 8, 2, Bytes(8, 0), {{1, end}}, 1, {}},
  };
}

TEST(ZVMFDecompressTest, DecodesChannels) {
  for (const Case& c : cases()) {
    Parsed p(device({compressed("DATA", c.type, c.structSize, c.repeat, c.first, c.channels)}));
    p.find("DATA");
    // Larger than any decoded case and filled with 0xAA, so that bytes the decoder fails to write
    // differ from the expected ones.
    Bytes out(256, 0xAA);
    ASSERT_EQ(ZVMF_Decompress(p.state(), out.data(), uint32_t(out.size())), c.result) << c.name;
    if (c.result == kOK) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + c.decoded.size()), c.decoded) << c.name;
    }
  }
}

// A cut may still decode, but then the output must be complete and right; otherwise the result
// must be 1.
TEST(ZVMFDecompressTest, ACutStreamNeverReadsPastTheItem) {
  // One codebook for the whole sweep, lent to each state.
  ZVMF_CODEBOOK* book = nullptr;
  ASSERT_EQ(ZVMF_AllocCodebook(&book), kOK);
  for (const Case& c : cases()) {
    if (c.result != kOK) continue;
    const Bytes whole = compressed("DATA", c.type, c.structSize, c.repeat, c.first, c.channels);
    // Bytes 6 and 7 of the item header are its big-endian repeat, which is the stored byte count
    // here because the struct size is 1.
    const uint16_t stored = uint16_t(whole[6] << 8 | whole[7]);
    for (uint16_t length = 0; length < stored; ++length) {
      // The stored bytes cut to `length`, in a payload that ends with them.
      const Bytes body(whole.begin() + 8, whole.begin() + 8 + length);
      Bytes payload = device({item("DATA", '#', 1, length, body)});
      // Drops the padding after the cut data: a length of 5 loses 3 bytes, a length of 8 loses
      // none.
      payload.resize(payload.size() - (4 - length % 4) % 4);
      Parsed p(payload);
      p.find("DATA");
      Bytes out(256);
      p->codebook = book;
      const uint32_t result = ZVMF_Decompress(p.state(), out.data(), uint32_t(out.size()));
      // Taken back before `p` goes out of scope, since the test owns the book and frees it once
      // after the sweep.
      p->codebook = nullptr;
      if (result == kOK) {
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.decoded.size()), c.decoded) << c.name << length;
      } else {
        EXPECT_EQ(result, 1u) << c.name << length;
      }
    }
  }
  ZVMF_FreeCodebook(book);
}

TEST(ZVMFDecompressTest, ChecksItsArguments) {
  Parsed p(device({compressed("DATA", 'S', 2, 5, be16(7), {{1, std::string(kEnd)}}), item("PLIN", 'S', 2, 1, be16(1))}));
  p.find("DATA");
  uint32_t size = 0;
  ASSERT_EQ(ZVMF_DecompressedSize(p.state(), &size), kOK);
  // Five 2-byte samples are 10 bytes, rounded up to whole 4-byte words.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(ZVMF_DecompressedSize(p.state(), nullptr), 1u);
  EXPECT_EQ(ZVMF_DecompressedSize(nullptr, &size), 1u);
  uint8_t out[16];
  // One byte short of the 10 that the samples fill.
  EXPECT_EQ(ZVMF_Decompress(p.state(), out, 9), 1u);
  EXPECT_EQ(ZVMF_Decompress(p.state(), out, 0), 1u);
  EXPECT_EQ(ZVMF_Decompress(p.state(), nullptr, 16), 1u);
  EXPECT_EQ(ZVMF_Decompress(nullptr, out, 16), 1u);
  // An item that is not compressed is refused, not copied through.
  p.find("PLIN");
  EXPECT_EQ(ZVMF_Decompress(p.state(), out, 16), 1u);
  EXPECT_EQ(ZVMF_FreeCodebook(nullptr), 1u);
}

TEST(ZVMFDecompressTest, TheCodebookIsBuiltOnceAndSharedByCopies) {
  Parsed p(device({compressed("DATA", 'S', 2, 3, be16(7), {{1, codes({"10", "0", std::string(kEnd)})}})}));
  p.find("DATA");
  EXPECT_EQ(p->codebook, nullptr);
  uint8_t out[8];
  ASSERT_EQ(ZVMF_Decompress(p.state(), out, sizeof out), kOK);
  ZVMF_CODEBOOK* const built = p->codebook;
  ASSERT_NE(built, nullptr);
  ZVMF_PARSER_STATE copy;
  ZVMF_CopyState(p.state(), &copy);
  ASSERT_EQ(ZVMF_Decompress(&copy, out, sizeof out), kOK);
  // While the first book is alive a second one would have another address, so equal pointers prove
  // that the copy used the same book.
  EXPECT_EQ(copy.codebook, built);
  ASSERT_EQ(ZVMF_Decompress(p.state(), out, sizeof out), kOK);
  EXPECT_EQ(p->codebook, built);
}

TEST(ZVMFDecompressTest, FormattedDataOfACompressedItemIsInHostOrder) {
  // The first channel goes from 100 by +5 * 2 to 110, the second from -5 by -1 to -6, so samples 1
  // to 4 are all (110, -6).
  Parsed p(device({compressed("DATA", 's', 4, 5, be16s({100, -5}), {{2, codes({"000", "110100", "0", std::string(kEnd)})},
                                                                  {1, codes({"10", "1", std::string(kEnd)})}})}));
  p.find("DATA");
  uint32_t size = 0;
  ZVMF_DecompressedSize(p.state(), &size);
  std::vector<uint8_t> out(size);
  // Samples 1 and 2 of 5, moved to the start of the output in place.
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out.data(), uint32_t(out.size()), 1, 2), kOK);
  int16_t values[4];
  std::memcpy(values, out.data(), sizeof values);
  EXPECT_EQ(values[0], 110);
  EXPECT_EQ(values[1], -6);
  EXPECT_EQ(values[2], 110);
  EXPECT_EQ(values[3], -6);
  // The buffer must hold the whole decoded item, 20 bytes, even when a single 4-byte sample is
  // asked for.
  EXPECT_EQ(ZVMF_FormattedData(p.state(), out.data(), uint32_t(out.size()) - 1, 0, 1), 1u);
}

}  // namespace
