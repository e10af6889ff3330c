/*
 * Pins down how the JSON accessors convert loosely typed values, when they fall back to a default,
 * and how values are turned back into JSON text. Most conversions are rows of one table: each
 * accessor's result is wrapped in a Value, whatever its own type, and compared with the expected
 * one. The remaining tests cover what a row cannot show well, namely reads chained through nested
 * containers, the ordering of index-keyed dictionaries, and serialization, including its failure.
 */
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "ZelvoSDK/Utilities/JSONTestSupport.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Results of every type side by side; none is the null value.
Value result(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }
Value result(const std::optional<Value>& value) { return value ? *value : Value(); }
// A null pointer and a pointer to a JSON null both become the null Value, so the table does not
// tell them apart.
Value result(const Value* value) { return value ? *value : Value(); }
template <class T>
Value result(T number) {
  return Value(number);
}

// Several entries sit on a conversion's edge. The text 4294967297 is 2^32 + 1, so its low 32 bits
// are 1; 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value; and 0x1p-2 is 1
// times 2^-2, or 0.25.
const Value kDocument = json(R"({
  "hex": "0x1F", "oct": "010", "abc": "abc", "spaced": "  12abc", "big": "4294967297",
  "u64max": "18446744073709551615", "negative": "-5", "twoHalfText": "2.5", "hexFloat": "0x1p-2", "one": "1",
  "true": "true", "yes": "yes", "two": "2",
  "f": 3.9, "minusF": -3.9, "half": 0.5, "twoHalf": 2.5, "tiny": 1e-7, "huge": 1e21, "third": -0.3333333333333333, "n42": 42, "t": true, "f0": false,
  "arr": [1, 2], "dict": {"a": 1}, "indexed": {"1": "b", "0": "a", "2": "c"}, "null": null
})");

// Five elements, so index 4 is the last valid one and index 5 the first past the end.
const Value kArray = json(R"(["2.5", 7, null, "0x10", {"k": "v"}])");
// Built by hand to hold a float, not a double. 0.000125 has no exact binary form, so formatting it
// with a double's precision would show extra digits; the expected text is the shortest that
// identifies the float.
const Value kFloats = Value::array({Value(1.25e-4f)});

}  // namespace

TEST(JSONSafety, AccessorsConvertOrFallBack) {
  const Value* d = &kDocument;
  const Value* a = &kArray;
  // The largest possible index. Converted to a signed number it would become -1, so a bounds check
  // done in signed arithmetic could wrongly let it through.
  const uint64_t past = std::numeric_limits<uint64_t>::max();
  // Both sides are Values, which lets accessors with different return types share one array.
  struct Case {
    const char* what;
    Value actual;
    Value expected;
  };
  // A default such as 5 differs from what a conversion would give, so a row shows which path was
  // taken. Text that holds no number still counts as converted: "abc" gives 0, not 5. Booleans
  // follow the same idea: "true" and "yes" have no leading integer and read false even with a
  // default of true, 0.5 reads its leading 0 as false, and 2.5 reads its 2 as true. A null
  // receiver gives zero before any default applies, so the chained read gives 0, not 7.
  const Case cases[] = {
      // integers from text: base 0, no digits read 0, 32-bit forms keep the low bits
      {"int32 hex text", result(jsonInt32ForKey(d, "hex", 5)), Value(31)},
      {"int32 octal text", result(jsonInt32ForKey(d, "oct", 5)), Value(8)},
      {"int32 text without digits", result(jsonInt32ForKey(d, "abc", 5)), Value(0)},
      {"int32 leading space, trailing text", result(jsonInt32ForKey(d, "spaced", 5)), Value(12)},
      {"uint32 low 32 bits", result(jsonUInt32ForKey(d, "big")), Value(1)},
      {"uint64 full range", result(jsonUInt64ForKey(d, "u64max")), Value(std::numeric_limits<uint64_t>::max())},
      {"int64 negative text", result(jsonInt64ForKey(d, "negative")), Value(-5)},
      // integers from numbers: fractions cut off
      {"int32 float truncated", result(jsonInt32ForKey(d, "f", 5)), Value(3)},
      {"int64 negative float truncated", result(jsonInt64ForKey(d, "minusF", 5)), Value(-3)},
      {"int32 boolean", result(jsonInt32ForKey(d, "t", 5)), Value(1)},
      // wrong types, null and missing keys give the default
      {"int32 array", result(jsonInt32ForKey(d, "arr", 5)), Value(5)},
      {"int32 dictionary", result(jsonInt32ForKey(d, "dict", 5)), Value(5)},
      {"int32 null", result(jsonInt32ForKey(d, "null", 5)), Value(5)},
      {"int32 missing", result(jsonInt32ForKey(d, "missing", 5)), Value(5)},
      {"int32 by key on an array", result(jsonInt32ForKey(a, "hex", 5)), Value(5)},
      {"int32 by index on a dictionary", result(jsonInt32At(d, 0, 5)), Value(5)},
      // an absent receiver gives zero, never the default
      {"int32 absent receiver", result(jsonInt32ForKey(nullptr, "hex", 5)), Value(0)},
      {"double absent receiver", result(jsonDoubleForKey(nullptr, "f", 5.0)), Value(0.0)},
      {"bool absent receiver", result(jsonBoolForKey(nullptr, "t", true)), Value(false)},
      {"string absent receiver", result(jsonStringForKey(nullptr, "n42", "default")), Value()},
      {"chained through a missing dictionary", result(jsonInt32ForKey(jsonDictionaryForKey(d, "missing"), "a", 7)),
       Value(0)},
      // index forms check the index
      {"double at, from text", result(jsonDoubleAt(a, 0)), Value(2.5)},
      {"int32 at, hex text", result(jsonInt32At(a, 3)), Value(16)},
      {"int32 at the end", result(jsonInt32At(a, 5, 9)), Value(9)},
      {"int32 far past the end", result(jsonInt32At(a, past, 9)), Value(9)},
      {"string past the end", result(jsonStringAt(a, 5)), Value()},
      {"object at a null element", result(jsonObjectAt(a, 2)), Value()},
      {"dictionary at", result(jsonDictionaryAt(a, 4)), json(R"({"k": "v"})")},
      {"bool at, number", result(jsonBoolAt(a, 1)), Value(true)},
      // floating point
      {"double from text", result(jsonDoubleForKey(d, "twoHalfText")), Value(2.5)},
      {"double from hexadecimal text", result(jsonDoubleForKey(d, "hexFloat")), Value(0.25)},
      {"double from text without a number", result(jsonDoubleForKey(d, "abc", 5.0)), Value(0.0)},
      {"float from number", result(jsonFloatForKey(d, "f")), Value(3.9f)},
      {"double from array", result(jsonDoubleForKey(d, "arr", 5.0)), Value(5.0)},
      // booleans read the leading integer of the value's text
      {"bool missing, default", result(jsonBoolForKey(d, "missing", true)), Value(true)},
      {"bool text true", result(jsonBoolForKey(d, "true", true)), Value(false)},
      {"bool text yes", result(jsonBoolForKey(d, "yes", true)), Value(false)},
      {"bool text 2", result(jsonBoolForKey(d, "two")), Value(true)},
      {"bool number 0.5", result(jsonBoolForKey(d, "half", true)), Value(false)},
      {"bool number 2.5", result(jsonBoolForKey(d, "twoHalf")), Value(true)},
      {"bool false", result(jsonBoolForKey(d, "f0", true)), Value(false)},
      {"bool array, default", result(jsonBoolForKey(d, "arr", true)), Value(true)},
      // strings: numbers as text, containers and null give the default
      {"string of integer", result(jsonStringForKey(d, "n42")), Value("42")},
      {"string of float", result(jsonStringForKey(d, "twoHalf")), Value("2.5")},
      {"string of small float: plain decimal", result(jsonStringForKey(d, "tiny")), Value("0.0000001")},
      {"string of large float: plain decimal", result(jsonStringForKey(d, "huge")), Value("1000000000000000000000")},
      {"string of float: shortest digits", result(jsonStringForKey(d, "third")), Value("-0.3333333333333333")},
      {"string of float at", result(jsonStringAt(&kFloats, 0)), Value("0.000125")},
      {"string of boolean", result(jsonStringForKey(d, "t")), Value("1")},
      {"string of array", result(jsonStringForKey(d, "arr")), Value()},
      {"string of array, default", result(jsonStringForKey(d, "arr", "d")), Value("d")},
      {"string of null", result(jsonStringForKey(d, "null")), Value()},
      // numbers are never read from text
      {"number of text", result(jsonNumberForKey(d, "one", Value(9))), Value(9)},
      {"number of number", result(jsonNumberForKey(d, "n42")), Value(42)},
      // containers
      {"array", result(jsonArrayForKey(d, "arr")), json("[1, 2]")},
      {"array from an index-keyed dictionary", result(jsonArrayForKey(d, "indexed")), json(R"(["a", "b", "c"])")},
      {"array from another dictionary", result(jsonArrayForKey(d, "dict")), Value()},
      {"array of text", result(jsonArrayForKey(d, "hex")), Value()},
      {"dictionary", result(jsonDictionaryForKey(d, "dict")), json(R"({"a": 1})")},
      {"dictionary of array", result(jsonDictionaryForKey(d, "arr")), Value()},
      {"object of null", result(jsonObjectForKey(d, "null")), Value()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.what << ": got " << c.actual.description();
    // Null and string are compared separately from equality, so a result of the wrong kind fails
    // here even if the comparison above were lenient, for instance between 42 and "42".
    EXPECT_EQ(c.actual.type() == Value::Type::Null, c.expected.type() == Value::Type::Null) << c.what;
    EXPECT_EQ(c.actual.isString(), c.expected.isString()) << c.what;
  }
}

TEST(JSONSafety, ChainedReadsFollowThePointersIntoTheDocument) {
  const Value doc = json(R"({"info": {"list": {"0": {"v": "0x2"}, "1": {"v": 3}}}})");
  // The list is a dictionary keyed "0" and "1", so the accessor has to build an array from it.
  // This variable owns that array and must outlive the pointers that the reads below take into it.
  const auto list = jsonArrayForKey(jsonDictionaryForKey(&doc, "info"), "list");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(jsonInt32ForKey(jsonDictionaryAt(jsonReceiver(list), 0), "v"), 2);
  EXPECT_EQ(jsonInt32ForKey(jsonDictionaryAt(jsonReceiver(list), 1), "v"), 3);
  // Index 2 is past the end, so the dictionary is absent and the read on it gives 0; the default 4
  // applies only when a receiver exists.
  EXPECT_EQ(jsonInt32ForKey(jsonDictionaryAt(jsonReceiver(list), 2), "v", 4), 0);
}

TEST(JSONSafety, ArrayFromDictOrdersByIndex) {
  // Entries are built by hand because JSON objects allow only text keys, while integer keys have
  // to work too.
  auto dict = [](std::initializer_list<Dictionary::Entry> entries) { return Dictionary(entries); };
  // Sorted as numbers the keys run 0, 2, 10 and give a, b, c; sorted as text they would run 0, 10,
  // 2 and give a, c, b. The gaps between the indices are closed, leaving three elements.
  const auto strings = arrayFromDict(dict({{Value("10"), Value("c")}, {Value("2"), Value("b")}, {Value("0"), Value("a")}}));
  ASSERT_TRUE(strings);
  EXPECT_EQ(Value(*strings), json(R"(["a", "b", "c"])")) << "numeric order, not text order";

  const auto numbers = arrayFromDict(dict({{Value(1), Value("b")}, {Value(0), Value("a")}}));
  ASSERT_TRUE(numbers);
  EXPECT_EQ(Value(*numbers), json(R"(["a", "b"])"));

  const auto withNull = arrayFromDict(dict({{Value("1"), Value()}}));
  ASSERT_TRUE(withNull) << "a null value still marks the dictionary as index-keyed";
  EXPECT_EQ(withNull->size(), 1u);

  // An empty dictionary converts to an empty array, which callers can tell from the missing result
  // of a failed conversion.
  const auto empty = arrayFromDict(Dictionary());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The lone key 5 is refused although the lone key 1 above is accepted, so a key that reads as an
  // integer is not enough by itself.
  EXPECT_FALSE(arrayFromDict(dict({{Value("5"), Value("x")}})));
  EXPECT_FALSE(arrayFromDict(dict({{Value("a"), Value("x")}})));
}

// Both forms are parsed again and compared with the source, so the test fixes neither the spacing
// nor the order of keys. Only the line break tells the two forms apart.
TEST(JSONSafety, JSONTextOfValues) {
  const Value doc = json(R"({"a": [1, "x"], "b": null})");
  const auto compact = jsonString(doc);
  ASSERT_TRUE(compact);
  EXPECT_EQ(compact->find('\n'), std::string::npos);
  EXPECT_EQ(json(*compact), doc);
  const auto pretty = jsonStringPretty(doc);
  ASSERT_TRUE(pretty);
  EXPECT_NE(pretty->find('\n'), std::string::npos);
  EXPECT_EQ(json(*pretty), doc);

  // Captures the error output so that the message can be checked; reading it back below also ends
  // the capture.
  testing::internal::CaptureStderr();
  // Raw bytes have no JSON form, so the result is empty and the error goes to stderr. The logged
  // name is that of the pretty printer even though the compact form was asked for, and this check
  // depends on that exact prefix.
  EXPECT_FALSE(jsonString(Value(platform::Bytes{1, 2})));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("objectToJsonPretty: error: "), std::string::npos);
}
