/*
 * Builds small big-endian payloads in memory, parses them and checks the values read back: type
 * descriptions expanded, sizes computed, samples copied in host order, samples scaled. A Parsed
 * object holds one state, and find moves it, so the expectations after a find concern that item
 * until the next one. Items that modify the data, such as TYPE, SCAL, MTRX, ORIN and ORIO, stand
 * before it in the same stream. Results arrive as packed bytes in a plain buffer and are copied
 * out with memcpy before they are compared.
 */
#include "OmniraKit/zvmf/ZVMFValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/ZVMFTestSupport.h"

namespace {

using namespace zvmftest;

constexpr uint32_t kOK = ZVMF_RESULT_OK;

// A payload whose first item is a nest.
Bytes aDevice() { return device({item("DVID", 'L', 4, 1, be32(1))}); }

TEST(ZVMFValuesTest, ExpandsTypeDescriptions) {
  struct Case {
    std::string description;
    uint32_t capacity;
    uint32_t result;
    std::string expanded;
  };
  // A count of 0 or empty brackets still give one letter, and an unclosed bracket repeats as if
  // closed, so "s[2" becomes "ss". A bracket with no letter before it is copied as it stands. The
  // capacity includes the terminator: 63 letters fit in 64, while 64 fail, just as "fff" fits in 4
  // and "ffff" does not.
  const std::vector<Case> cases = {
      {"f[3]L", 64, kOK, "fffL"},   {"c[1]", 64, kOK, "c"},      {"[2]f", 64, kOK, "[2]f"},
      {"f[0]L", 64, kOK, "fL"},     {"f[]L", 64, kOK, "fL"},     {"s[2", 64, kOK, "ss"},
      {"ls\0B", 64, kOK, "ls"},     {std::string(63, 'f'), 64, kOK, std::string(63, 'f')},
      {std::string(64, 'f'), 64, 1, ""}, {std::string(70, 'f'), 64, 1, ""},
      {"f[70]", 64, 1, ""},         {"f[99999999999999]", 64, 1, ""}, {"fff", 4, kOK, "fff"},
      {"ffff", 4, 1, ""},
  };
  for (const Case& c : cases) {
    // The eight spare bytes keep the check at index c.capacity inside the vector and hold a mark
    // that an overrun would replace.
    std::vector<char> out(c.capacity + 8, '#');
    // The argument goes both ways: room on entry, letters written without the terminator on
    // return. The copy keeps c.capacity unchanged for the guard check below.
    uint32_t capacity = c.capacity;
    EXPECT_EQ(ZVMF_ExpandComplexTYPE(c.description.data(), uint32_t(c.description.size()), out.data(), &capacity),
              c.result)
        << c.description;
    if (c.result == kOK) {
      EXPECT_EQ(std::string(out.data()), c.expanded) << c.description;
      EXPECT_EQ(capacity, c.expanded.size()) << c.description;
    }
    // Never written past the capacity.
    EXPECT_EQ(out[c.capacity], '#') << c.description;
  }
  // The length bounds the walk: the repeat count is not read past it.
  char out[64];
  uint32_t capacity = sizeof out;
  // Only "f[3" lies within the length, so the closing bracket and the L take no part and three
  // letters come out instead of four.
  ASSERT_EQ(ZVMF_ExpandComplexTYPE("f[3]L", 3, out, &capacity), kOK);
  EXPECT_STREQ(out, "fff");
}

TEST(ZVMFValuesTest, SizeOfComplexTYPE) {
  // The description expands to "fffL", four elements of 4 bytes.
  EXPECT_EQ(ZVMF_SizeOfComplexTYPE("f[3]L", 5), 16u);
  // No alignment padding is counted: 4 + 2 + 1 bytes.
  EXPECT_EQ(ZVMF_SizeOfComplexTYPE("lsB", 3), 7u);
  // One letter without a known size makes the whole size 0, not just its own share.
  EXPECT_EQ(ZVMF_SizeOfComplexTYPE("lx", 2), 0u);
  EXPECT_EQ(ZVMF_SizeOfComplexTYPE("", 0), 0u);
  // Its 70 letters are more than the 64-character expansion above accepts, and the size is then 0,
  // not 280.
  const std::string longOne = "f[70]";
  EXPECT_EQ(ZVMF_SizeOfComplexTYPE(longOne.data(), uint32_t(longOne.size())), 0u);
}

TEST(ZVMFValuesTest, SizesAndElements) {
  // ACCL holds two samples of three shorts, CPLX two 16-byte structures that TYPE describes as
  // four elements, and GYRO nine compressed samples of 6 bytes. ODDT has a type without a known
  // size.
  Parsed p(device({stream({samples("ACCL", 's', 6, be16s({1, 2, 3, 4, 5, 6}))}),
                   stream({item("TYPE", 'c', 5, 1, text("f[3]L")), item("CPLX", '?', 16, 2, Bytes(32, 0))}),
                   stream({compressed("GYRO", 's', 6, 9, be16s({1, 2, 3}), {{1, std::string(kEnd)}, {1, std::string(kEnd)}, {1, std::string(kEnd)}})}),
                   stream({item("ODDT", 'x', 4, 1, be32(0))})}));
  p.find("ACCL");
  EXPECT_EQ(ZVMF_ElementsInStruct(p.state()), 3u);
  EXPECT_EQ(ZVMF_FormattedDataSize(p.state()), 12u);
  // The scaled size depends on the output type, not on the stored one: three elements in two
  // samples at 8 bytes each give 48, against 12 bytes stored.
  EXPECT_EQ(ZVMF_ScaledDataSize(p.state(), 'd'), 3u * 2 * 8);
  p.find("CPLX");
  EXPECT_EQ(ZVMF_ElementsInStruct(p.state()), 4u);
  EXPECT_EQ(ZVMF_ScaledDataSize(p.state(), 'f'), 4u * 2 * 4);
  p.find("GYRO");
  EXPECT_EQ(ZVMF_ElementsInStruct(p.state()), 3u);
  // A compressed item reports its size once decompressed, 9 samples of 6 bytes, so a caller can
  // allocate the output from it.
  EXPECT_EQ(ZVMF_FormattedDataSize(p.state()), 54u);
  p.find("ODDT");
  EXPECT_EQ(ZVMF_ElementsInStruct(p.state()), 0u);

  // Without a find the state stays on the opening nest, which has no elements of its own. A null
  // state gives 0 as well.
  Parsed nests(aDevice());
  EXPECT_EQ(ZVMF_ElementsInStruct(nests.state()), 0u);
  EXPECT_EQ(ZVMF_ElementsInStruct(nullptr), 0u);
  EXPECT_EQ(ZVMF_FormattedDataSize(nullptr), 0u);
}

TEST(ZVMFValuesTest, FormattedDataIsInHostOrder) {
  // The items cover the ways bytes are reordered: by 2, by 4, by 8, not at all for 'F', and member
  // by member for a structure whose TYPE is "lFs".
  Parsed p(device({stream({
      item("SHRT", 's', 2, 1, Bytes{0x01, 0x02}),
      item("FOUR", 'F', 4, 1, text("ABCD")),
      samples("LONG", 'l', 12, cat({be32(uint32_t(-5)), be32(7), be32(9), be32(10), be32(11), be32(12)})),
      item("DBLE", 'd', 8, 1, bed(2.5)),
      item("TYPE", 'c', 3, 1, text("lFs")),
      item("CPLX", '?', 10, 1, cat({be32(uint32_t(-3)), text("WXYZ"), be16(513)})),
  })}));
  uint8_t out[64];
  p.find("SHRT");
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), kOK);
  int16_t s;
  std::memcpy(&s, out, 2);
  // The bytes 01 02 are 0x0102, or 258; left unswapped on a little-endian host they would read
  // 513.
  EXPECT_EQ(s, 258);

  p.find("FOUR");
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), kOK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ABCD");

  p.find("LONG");
  // The offset and count are in samples, not elements: offset 1 skips the first three longs and
  // starts at 10.
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 1, 1), kOK);
  int32_t l[3];
  std::memcpy(l, out, 12);
  EXPECT_EQ(l[0], 10);
  EXPECT_EQ(l[2], 12);
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), kOK);
  std::memcpy(l, out, 12);
  EXPECT_EQ(l[0], -5);
  // Two samples of 12 bytes need 24, one more than is offered.
  EXPECT_EQ(ZVMF_FormattedData(p.state(), out, 23, 0, 2), 1u);  // no room
  EXPECT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 1, 2), 1u);  // past the samples
  // An empty range that starts exactly at the end is accepted, unlike the range above that runs
  // beyond it.
  EXPECT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 2, 0), kOK);
  EXPECT_EQ(ZVMF_FormattedData(p.state(), nullptr, sizeof out, 0, 1), 1u);

  p.find("DBLE");
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), kOK);
  double d;
  std::memcpy(&d, out, 8);
  EXPECT_EQ(d, 2.5);

  p.find("CPLX");
  // The members lie packed at offsets 0, 4 and 8, and each is swapped by its own width, so the
  // characters in the middle keep their order.
  ASSERT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), kOK);
  int32_t first;
  std::memcpy(&first, out, 4);
  EXPECT_EQ(first, -3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 4), 4), "WXYZ");
  std::memcpy(&s, out + 8, 2);
  EXPECT_EQ(s, 513);

  Parsed nests(aDevice());
  EXPECT_EQ(ZVMF_FormattedData(nests.state(), out, sizeof out, 0, 1), 2u);
}

TEST(ZVMFValuesTest, ComplexItemsNeedAMatchingDescription) {
  // In turn: no TYPE item at all, a description of 12 bytes for an 8-byte structure, one with an
  // unknown letter, and one that expands to exactly 8 bytes. Copying and scaling must both refuse
  // the first three with the same result.
  for (const auto& [type, expected] : std::vector<std::pair<Bytes, uint32_t>>{
           {{}, 6u},
           {item("TYPE", 'c', 3, 1, text("lll")), 6u},
           {item("TYPE", 'c', 2, 1, text("lx")), 6u},
           {item("TYPE", 'c', 3, 1, text("l[2]")), kOK}}) {
    Parsed p(device({stream({type, item("CPLX", '?', 8, 1, Bytes(8, 0))})}));
    p.find("CPLX");
    uint8_t out[16];
    EXPECT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), expected);
    EXPECT_EQ(ZVMF_ScaledData(p.state(), out, sizeof out, 0, 1, 'f'), expected);
  }
}

TEST(ZVMFValuesTest, AnItemCutByThePayloadsEndIsNotRead) {
  const Bytes whole = device({samples("ACCL", 's', 2, be16s({1, 2, 3}))});
  // With three bytes dropped, the item's header announces more data than the payload holds. Sample
  // 0 is still complete, yet it is refused too; the copy and the scaling report this with
  // different results, 2 and 1.
  Parsed p(Bytes(whole.begin(), whole.end() - 3));
  p.find("ACCL");
  uint8_t out[16];
  EXPECT_EQ(ZVMF_FormattedData(p.state(), out, sizeof out, 0, 1), 2u);
  EXPECT_EQ(ZVMF_ScaledData(p.state(), out, sizeof out, 0, 1, 'f'), 1u);
}

// Values of `type` in host order.
std::vector<double> read(const uint8_t* out, char type, size_t count) {
  // A double holds each value of these 8-, 16- and 32-bit types exactly, so whole vectors can be
  // compared with ==.
  std::vector<double> values;
  for (size_t i = 0; i < count; ++i) {
    // Elements are packed at the size of the output type and may be unaligned for it, hence the
    // memcpy in each case.
    const uint8_t* p = out + i * ZVMF_SizeofType(type);
    switch (type) {
      case 'b': { int8_t v; std::memcpy(&v, p, 1); values.push_back(v); break; }
      case 'B': { uint8_t v; std::memcpy(&v, p, 1); values.push_back(v); break; }
      case 's': { int16_t v; std::memcpy(&v, p, 2); values.push_back(v); break; }
      case 'S': { uint16_t v; std::memcpy(&v, p, 2); values.push_back(v); break; }
      case 'l': { int32_t v; std::memcpy(&v, p, 4); values.push_back(v); break; }
      case 'L': { uint32_t v; std::memcpy(&v, p, 4); values.push_back(v); break; }
      case 'f': { float v; std::memcpy(&v, p, 4); values.push_back(v); break; }
      default: { double v; std::memcpy(&v, p, 8); values.push_back(v); break; }
    }
  }
  return values;
}

// Nine floats in one 36-byte sample, row by row.
Bytes identity3() { return samples("MTRX", 'f', 36, cat({bef(1), bef(0), bef(0), bef(0), bef(1), bef(0), bef(0), bef(0), bef(1)})); }
// ORIN names the incoming axes and ORIO the outgoing ones, with a lower-case letter for a reversed
// axis. For (1, 2, 3) under "XYZ" to "yXZ", the output is minus Y, X, Z: (-2, 1, 3).
Bytes orientation() { return cat({item("ORIN", 'c', 3, 1, text("XYZ")), item("ORIO", 'c', 3, 1, text("yXZ"))}); }
Bytes triple(int a, int b, int c) { return samples("DATA", 's', 6, be16s({a, b, c})); }

TEST(ZVMFValuesTest, ScaledData) {
  struct Case {
    const char* name;
    Bytes items;  // the stream's items, the data item "DATA" among them
    // Divisors are converted to this type before use: 0.5 becomes 0 for 'l' and is refused, while
    // for 'f' it turns 10 into 20.
    char type;
    // Refusals differ by cause: 8 for a divisor or matrix with the wrong count or too large for
    // its buffer, 6 for a type that cannot be used, 1 for a divisor of 0.
    uint32_t result;
    // Left empty for refused cases, whose output is not looked at.
    std::vector<double> values;
  };
  // A matrix that is not the identity beats an orientation; an identity gives way to it.
  // Orientation letters that do not match the element count are ignored, not refused. Nine letters
  // need 81 matrix entries, which fit for 'b' but not for 'f'. Out-of-range floats saturate and
  // NaN gives 0, while -128 / -1 wraps to -128 in 8 bits. The complex structure is only divided:
  // -20/10, 40/20 and 100000/1000 give (-2, 2, 100), where the orientation would have made the
  // second value -2.
  const std::vector<Case> cases = {
      {"a signed value scaled to float", cat({item("SCAL", 's', 2, 1, be16(10)), item("DATA", 's', 2, 1, be16(uint16_t(-20)))}), 'f', kOK, {-2}},
      {"a negative value to unsigned", cat({item("SCAL", 's', 2, 1, be16(10)), item("DATA", 's', 2, 1, be16(uint16_t(-20)))}), 'S', kOK, {0}},
      {"a signed value scaled to signed", cat({item("SCAL", 's', 2, 1, be16(10)), item("DATA", 's', 2, 1, be16(uint16_t(-20)))}), 's', kOK, {-2}},
      {"one divisor for every element", cat({item("SCAL", 's', 2, 1, be16(4)), triple(10, 20, 30)}), 'f', kOK, {2.5, 5, 7.5}},
      {"one divisor per element", cat({samples("SCAL", 's', 2, be16s({1, 2, 4})), triple(10, 20, 30)}), 'f', kOK, {10, 10, 7.5}},
      {"fewer divisors than elements", cat({samples("SCAL", 's', 2, be16s({1, 2})), triple(10, 20, 30)}), 'f', 8, {}},
      {"an empty divisor item", cat({item("SCAL", 's', 2, 0, {}), triple(10, 20, 30)}), 'f', 8, {}},
      {"divisors past their buffer", cat({item("SCAL", 'l', 4, 65, Bytes(260, 1)), triple(10, 20, 30)}), 'f', 8, {}},
      {"a divisor of an unusable type", cat({item("SCAL", 'd', 8, 1, bed(2)), triple(10, 20, 30)}), 'f', 6, {}},
      {"a divisor of 0", cat({item("SCAL", 'l', 4, 1, be32(0)), triple(10, 20, 30)}), 'f', 1, {}},
      {"a divisor that truncates to 0", cat({item("SCAL", 'f', 4, 1, bef(0.5f)), triple(10, 20, 30)}), 'l', 1, {}},
      {"a fractional divisor", cat({item("SCAL", 'f', 4, 1, bef(0.5f)), triple(10, 20, 30)}), 'f', kOK, {20, 40, 60}},
      {"no divisor", triple(10, -20, 30), 'l', kOK, {10, -20, 30}},
      {"an unusable output type", triple(10, 20, 30), 'j', 6, {}},
      {"a double source", item("DATA", 'd', 8, 1, bed(1.5)), 'd', 6, {}},
      {"the 8-bit quotient wraps", cat({item("SCAL", 'b', 1, 1, Bytes{0xFF}), item("DATA", 'b', 1, 1, Bytes{0x80})}), 'b', kOK, {-128}},
      {"a large float saturates", item("DATA", 'f', 4, 1, bef(1e10f)), 'l', kOK, {2147483647}},
      {"a large negative float saturates", item("DATA", 'f', 4, 1, bef(-1e10f)), 'b', kOK, {-128}},
      {"NaN to an integer", item("DATA", 'f', 4, 1, bef(std::numeric_limits<float>::quiet_NaN())), 's', kOK, {0}},
      {"an identity matrix alone", cat({identity3(), triple(1, 2, 3)}), 'f', kOK, {1, 2, 3}},
      {"an orientation without a matrix", cat({orientation(), triple(1, 2, 3)}), 'f', kOK, {-2, 1, 3}},
      {"an orientation with an identity matrix", cat({identity3(), orientation(), triple(1, 2, 3)}), 'l', kOK, {-2, 1, 3}},
      {"a matrix with other values wins", cat({samples("MTRX", 'b', 9, Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1}), orientation(), triple(1, 2, 3)}), 's', kOK, {2, 2, 3}},
      {"a matrix of the wrong size", cat({samples("MTRX", 'b', 4, Bytes{2, 0, 0, 1}), triple(1, 2, 3)}), 'f', 8, {}},
      {"a matrix of an unusable type", cat({item("MTRX", 'c', 9, 1, text("abcdefghi")), triple(1, 2, 3)}), 'f', 6, {}},
      {"a matrix past its buffer", cat({item("MTRX", 'l', 4, 81, Bytes(324, 0)), item("DATA", 'b', 9, 1, Bytes(9, 1))}), 'f', 8, {}},
      {"an orientation past its buffer",
       cat({item("ORIN", 'c', 9, 1, text("ABCDEFGHI")), item("ORIO", 'c', 9, 1, text("ABCDEFGHI")), item("DATA", 'b', 9, 1, Bytes(9, 1))}), 'f', 8, {}},
      {"an orientation that fits",
       cat({item("ORIN", 'c', 9, 1, text("ABCDEFGHI")), item("ORIO", 'c', 9, 1, text("aBCDEFGHI")), item("DATA", 'b', 9, 1, Bytes(9, 1))}), 'b', kOK,
       {-1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"orientation letters not matching the elements", cat({item("ORIN", 'c', 2, 1, text("XY")), item("ORIO", 'c', 2, 1, text("YX")), triple(1, 2, 3)}), 'f', kOK, {1, 2, 3}},
      {"a complex structure with TYPE expansion",
       cat({item("TYPE", 'c', 5, 1, text("s[2]l")), samples("SCAL", 's', 2, be16s({10, 20, 1000})), orientation(),
            item("DATA", '?', 8, 1, cat({be16(uint16_t(-20)), be16(40), be32(100000)}))}), 'f', kOK, {-2, 2, 100}},
      {"a complex element that is not a number", cat({item("TYPE", 'c', 2, 1, text("sc")), item("DATA", '?', 3, 1, Bytes{0, 1, 'x'})}), 'f', 6, {}},
      {"a compressed source", cat({item("SCAL", 's', 2, 1, be16(10)), compressed("DATA", 's', 2, 4, be16(uint16_t(-20)), {{1, std::string(kEnd)}})}), 'f', kOK, {-2, -2, -2, -2}},
  };
  for (const Case& c : cases) {
    Parsed p(device({stream({c.items})}));
    p.find("DATA");
    uint8_t out[512] = {};
    // All samples are asked for, so the compressed case has to yield its four values and not just
    // the first.
    const uint32_t repeat = ZVMF_Repeat(p.state());
    // A wrong result ends the test here, because the buffer would hold nothing worth comparing.
    ASSERT_EQ(ZVMF_ScaledData(p.state(), out, sizeof out, 0, repeat, c.type), c.result) << c.name;
    if (c.result == kOK) {
      EXPECT_EQ(read(out, c.type, c.values.size()), c.values) << c.name;
    }
  }
}

TEST(ZVMFValuesTest, ScaledDataChecksItsArguments) {
  Parsed p(device({stream({item("SCAL", 's', 2, 1, be16(2)), samples("DATA", 's', 6, be16s({2, 4, 6, 8, 10, 12}))})}));
  p.find("DATA");
  uint8_t out[24];
  // Three floats need 12 bytes.
  EXPECT_EQ(ZVMF_ScaledData(p.state(), out, 11, 0, 1, 'f'), 1u);  // no room for three floats
  EXPECT_EQ(ZVMF_ScaledData(p.state(), out, sizeof out, 1, 2, 'f'), 1u);  // past the samples
  EXPECT_EQ(ZVMF_ScaledData(nullptr, out, sizeof out, 0, 1, 'f'), 1u);
  EXPECT_EQ(ZVMF_ScaledData(p.state(), nullptr, sizeof out, 0, 1, 'f'), 1u);
  ASSERT_EQ(ZVMF_ScaledData(p.state(), out, sizeof out, 1, 1, 'f'), kOK);
  // Sample 1 is 8, 10, 12, each halved by the single divisor.
  EXPECT_EQ(read(out, 'f', 3), (std::vector<double>{4, 5, 6}));
  Parsed nests(aDevice());
  // A nest gives 1 here, while ZVMF_FormattedData gives 2 for the same state.
  EXPECT_EQ(ZVMF_ScaledData(nests.state(), out, sizeof out, 0, 1, 'f'), 1u);
}

}  // namespace
