/*
 * Checks the small free helpers for hex text, UUID strings, list text, number comparison and
 * element moves, mostly by running tables of input and expected result. The tests share no state.
 * The UUID tests chain the helpers: a random UUID stripped of its dashes must pass the validator
 * and format back to the same text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "ZelvoSDK/classes/Utilities/MoveArray.h"
#include "ZelvoSDK/classes/Utilities/NumberCompare.h"
#include "ZelvoSDK/classes/Utilities/StringArray.h"
#include "ZelvoSDK/classes/Utilities/UUIDString.h"

using platform::Value;

TEST(HexString, LowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(hexadecimalString(platform::Bytes{0x00, 0xAB, 0xFF}), "00abff");
  EXPECT_EQ(hexadecimalString(platform::Bytes{}), "");
}

TEST(UUIDString, ValidationAndDashedForm) {
  const std::string valid = "0123456789ABCDEF0123456789abcdef";
  const std::pair<std::string, bool> cases[] = {
      {valid, true},
      {valid.substr(1), false},
      {valid + "0", false},
      {"0123456789ABCDEF0123456789ABCDEG", false},
      {"0123456789ABCDEF-123456789ABCDEF", false},
      {"", false},
  };
  // The validator and the formatter must agree on each row: exactly 32 hex digits, in either case.
  // The row with a dash is also 32 characters long, so a length check alone would let it through.
  for (const auto& [text, ok] : cases) {
    EXPECT_EQ(isValidUnformattedString(text), ok) << text;
    EXPECT_EQ(zv_UUIDFormattedString(text).has_value(), ok) << text;
  }
  // Dashes go in after digits 8, 12, 16 and 20, and the case of each letter is kept.
  EXPECT_EQ(zv_UUIDFormattedString(valid), "01234567-89AB-CDEF-0123-456789abcdef");
}

// Commas split and other characters outside the kept set are dropped. In "A,b" the capital
// vanishes but its comma still splits, which leaves an empty first item. Empty text gives one
// empty item, not an empty list.
TEST(StringArray, KeepsDigitsLowerCaseLettersAndCommas) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"[1, 2, 3]", {"1", "2", "3"}},
      {"A,b", {"", "b"}},
      {"", {""}},
      {"[\"ab\" ,,c]", {"ab", "", "c"}},
      {"XYZ", {""}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(toArray(text), items) << text;
}

// The rows with -1 and the largest unsigned value catch a comparison that casts both sides to one
// integer type: as unsigned, -1 would equal that maximum.
TEST(NumberCompare, IsAtLeastComparesByValueAcrossKinds) {
  struct Case {
    Value number;
    Value other;
    bool atLeast;
  };
  const Case cases[] = {
      {Value(5), Value(5), true},
      {Value(4), Value(5), false},
      {Value(6), Value(5.5), true},
      {Value(5.4), Value(5), true},
      {Value(4.9), Value(5), false},
      {Value(-1), Value(std::numeric_limits<uint64_t>::max()), false},
      {Value(std::numeric_limits<uint64_t>::max()), Value(-1), true},
      {Value(std::numeric_limits<uint64_t>::max()), Value(std::numeric_limits<int64_t>::max()), true},
      {Value(true), Value(1), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAtLeast(c.number, c.other), c.atLeast) << c.number.description() << " vs " << c.other.description();
  }
}

// The target index applies after the removal and is capped at the end: moving 0 to 5 takes out 1,
// leaves {2, 3} and appends, giving {2, 3, 1}.
TEST(MoveArray, MovesOneElement) {
  struct Case {
    uint64_t from;
    uint64_t to;
    std::vector<int> result;
  };
  const Case cases[] = {
      {0, 5, {2, 3, 1}},
      {2, 0, {3, 1, 2}},
      {0, 1, {2, 1, 3}},
      {1, 1, {1, 2, 3}},
      {3, 0, {1, 2, 3}},  // nothing at `from`: nothing moves
  };
  for (const auto& c : cases) {
    std::vector<int> array{1, 2, 3};
    moveObjectFromIndex(array, c.from, c.to);
    EXPECT_EQ(array, c.result) << c.from << " to " << c.to;
  }
}

TEST(UUIDString, RandomUUIDsAreVersionFourAndDiffer) {
  const std::string first = zv_randomUUIDString();
  const std::string second = zv_randomUUIDString();
  ASSERT_EQ(first.size(), 36u);
  EXPECT_NE(first, second);
  std::string digits = first;
  digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
  EXPECT_TRUE(isValidUnformattedString(digits));
  // Index 14 opens the third group (8 + 1 + 4 + 1) and index 19 the fourth (14 + 4 + 1).
  EXPECT_EQ(first[14], '4') << "version";
  EXPECT_NE(std::string("89AB").find(first[19]), std::string::npos) << "variant";
  EXPECT_EQ(zv_UUIDFormattedString(digits), first);
}
