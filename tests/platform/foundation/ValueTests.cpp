/*
 * Checks Value and Dictionary from the outside: equality with its hash, key order, number
 * conversion, JSON in both directions, copying and the printed text. Several tests are tables
 * whose rows run through one loop, with a trace that names the row in a failure. The tests share
 * no state and can run in any order. Nearly all of them compare Values with ==, so when the
 * equality test fails too, start there.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/ValuePrinter.h"

namespace platform {
namespace {

// One row of the equality table. When equal is true the hashes must agree as well; when it is
// false nothing is asked of them, since unequal values may collide.
struct EqualityCase {
  const char* name;
  Value a;
  Value b;
  bool equal;
};

// Numbers compare by exact mathematical value whatever type holds them, while strings, bytes,
// arrays and null never equal a number or each other in these rows. A row is added by giving both
// values and the expected answer; the loop does the rest.
TEST(ValueTest, EqualityAcrossOriginsAndHashAgreesWithIt) {
  // Two allocations with the same content, so that the object rows can tell comparison by identity
  // from comparison of what is pointed to.
  auto one = std::make_shared<int>(1);
  auto otherOne = std::make_shared<int>(1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Up to 2^53 every integer has its own double; 2^53+1 is the first that has none, so this is
  // where comparing through double starts to go wrong.
  const int64_t twoPow53 = int64_t{1} << 53;
  const std::vector<EqualityCase> cases = {
      {"int32 1 and double 1.0", Value(1), Value(1.0), true},
      {"bool true and int64 1", Value(true), Value(int64_t{1}), true},
      {"float 1 and uint64 1", Value(1.0f), Value(uint64_t{1}), true},
      {"bool false and -0.0", Value(false), Value(-0.0), true},
      {"int 1 and string 1", Value(1), Value("1"), false},
      {"string 1 and string 1", Value("1"), Value(std::string("1")), true},
      {"uint64 max and int64 -1", Value(std::numeric_limits<uint64_t>::max()), Value(int64_t{-1}), false},
      {"1.5 and 1", Value(1.5), Value(1), false},
      {"float 0.1 and double 0.1", Value(0.1f), Value(0.1), false},
      {"float 0.5 and double 0.5", Value(0.5f), Value(0.5), true},
      {"2^53 as double and as int64", Value(static_cast<double>(twoPow53)), Value(twoPow53), true},
      // A naive comparison through double would round 2^53+1 to 2^53.
      {"2^53+1 and 2^53 as double", Value(twoPow53 + 1), Value(static_cast<double>(twoPow53)), false},
      {"2^63 as uint64 and as double", Value(uint64_t{1} << 63), Value(9223372036854775808.0), true},
      {"int64 max and 2^63 as double", Value(std::numeric_limits<int64_t>::max()), Value(9223372036854775808.0), false},
      {"NaN and NaN", Value(nan), Value(nan), true},
      {"null and null", Value(), Value(nullptr), true},
      {"null and 0", Value(), Value(0), false},
      {"null and empty string", Value(), Value(""), false},
      {"bytes and array of the same numbers", Value(Bytes{1, 2}), Value::array({1, 2}), false},
      {"arrays of equal numbers", Value::array({1, "x"}), Value::array({1.0, "x"}), true},
      {"arrays in another order", Value::array({1, 2}), Value::array({2, 1}), false},
      {"dictionaries in another order", Value::dictionary({{"a", 1}, {"b", 2}}), Value::dictionary({{"b", 2.0}, {"a", true}}),
       true},
      {"dictionary with number key and string key", Value::dictionary({{1, "x"}}), Value::dictionary({{"1", "x"}}), false},
      {"sets in another order", Value(Value::Set{{1, "a"}}), Value(Value::Set{{"a", 1.0}}), true},
      {"sets of different size", Value(Value::Set{{1}}), Value(Value::Set{{1, 2}}), false},
      {"same object", Value::object(one), Value::object(one), true},
      {"equal objects, two instances", Value::object(one), Value::object(otherOne), false},
      {"dates", Value(Date(std::chrono::seconds(5))), Value(Date(std::chrono::seconds(5))), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // The operands have different types in many rows, so a comparison that branches on the left
    // one could be right in one direction only.
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash());
    }
  }
  // The three spellings of one are one key.
  EXPECT_EQ(std::hash<Value>()(Value(1)), std::hash<Value>()(Value(1.0)));
  // The standard unordered containers go through std::hash and not hash(), so the specialisation
  // is checked on its own.
  EXPECT_EQ(std::hash<Value>()(Value(1)), std::hash<Value>()(Value(true)));
}

// Writing to a key already present changes its value and leaves its place alone; a new key goes to
// the end.
TEST(ValueTest, DictionaryKeepsOrderAndReplacesInPlace) {
  Dictionary d;
  d.set("z", 1);
  d.set(1, "number key");
  d.set("1", "string key");
  d.set("a", 2);
  d.set("z", "replaced");     // keeps its first position
  d.set(Value(1.0), "again");  // same key as 1
  d["new"];                    // inserts null at the end

  // Seven writes leave five entries, because "z" and the number 1 are each written twice, the
  // second time as 1.0. The string "1" is a key of its own.
  ASSERT_EQ(d.size(), 5u);
  // Keys compare by value here, so this passes whether the entry still holds 1 or took over the
  // 1.0 written later.
  EXPECT_EQ(d.keys(), (std::vector<Value>{"z", 1, "1", "a", "new"}));
  EXPECT_EQ(*d.find("z"), Value("replaced"));
  EXPECT_EQ(*d.find(Value(true)), Value("again"));
  EXPECT_EQ(*d.find("1"), Value("string key"));
  // A key holding null is found and gives a pointer to a null Value, whereas a missing key gives a
  // null pointer, as the last check of this test shows.
  EXPECT_TRUE(d.find("new")->isNull());

  EXPECT_TRUE(d.erase("1"));
  // The second erase finds nothing and says so through its result.
  EXPECT_FALSE(d.erase("1"));
  EXPECT_EQ(d.keys(), (std::vector<Value>{"z", 1, "a", "new"}));
  EXPECT_EQ(d.find("missing"), nullptr);
}

// Past a few entries keys are found through an index: the same answers, order kept, at any size.
TEST(ValueTest, LargeDictionaryKeepsOrderAndFindsEveryKindOfKey) {
  // Four more keys are added after the padding, so the sizes reached are 7, 17, 18, 19, 44 and
  // 1004. Padding must be at least 1, or the later write to "key0" would append an entry instead
  // of replacing one.
  for (int padding : {3, 13, 14, 15, 40, 1000}) {
    SCOPED_TRACE(padding);
    Dictionary d;
    std::vector<Value> expectedKeys;
    for (int i = 0; i < padding; ++i) {
      d[std::string("key") + std::to_string(i)] = i;
      expectedKeys.push_back(Value(std::string("key") + std::to_string(i)));
    }
    d.set(1, "number key");
    d.set("1", "string key");
    d.set(Value(2.5), "float key");
    d.set(Value::array({Value(1), Value("x")}), "array key");
    d.set(Value(1.0), "again");  // the same key as 1
    d.set("key0", "replaced");   // keeps its first position
    // Only four of the six writes above add a key: 1.0 falls on 1, and "key0" comes from the
    // padding.
    expectedKeys.insert(expectedKeys.end(), {Value(1), Value("1"), Value(2.5), Value::array({Value(1), Value("x")})});

    EXPECT_EQ(d.keys(), expectedKeys);
    EXPECT_EQ(*d.find(Value(true)), Value("again"));
    EXPECT_EQ(*d.find("1"), Value("string key"));
    EXPECT_EQ(*d.find(Value(2.5f)), Value("float key"));
    // An array used as a key is matched element by element, so 1.0 inside it finds the entry
    // stored with 1.
    EXPECT_EQ(*d.find(Value::array({Value(1.0), Value("x")})), Value("array key"));
    EXPECT_EQ(*d.find("key0"), Value("replaced"));
    // A prefix shared by all the padding keys is not itself a key.
    EXPECT_EQ(d.find("key"), nullptr);
    // Starts at 1 because "key0" now holds "replaced". ASSERT ends the test at the first miss,
    // which keeps a broken lookup from printing hundreds of failures.
    for (int i = 1; i < padding; ++i) ASSERT_EQ(*d.find(std::string("key") + std::to_string(i)), Value(i)) << i;

    // Erasing moves the later entries; each is still found.
    EXPECT_TRUE(d.erase("key0"));
    EXPECT_FALSE(d.contains("key0"));
    // "key0" was the first entry, so its removal shifts every other entry by one; positions
    // remembered from before would now point at the wrong neighbour.
    EXPECT_EQ(*d.find("1"), Value("string key"));
    if (padding > 1) {
      EXPECT_EQ(*d.find("key1"), Value(1));
    }
    d["appended"] = "last";
    EXPECT_EQ(d.keys().back(), Value("appended"));

    // Equality ignores order, at every size.
    Dictionary reversed;
    const std::vector<Value> keys = d.keys();
    // Inserting the same entries from last to first gives equal content in the opposite order.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) reversed.set(*key, *d.find(*key));
    EXPECT_EQ(reversed, d);
    // Equal dictionaries must hash alike, so the hash may not depend on the order of entries.
    EXPECT_EQ(Value(reversed).hash(), Value(d).hash());
    // Keys and size still match after this change, so only a comparison that looks at the values
    // notices it.
    reversed["appended"] = "changed";
    EXPECT_NE(reversed, d);
    Dictionary copy = d;
    EXPECT_EQ(*copy.find("1"), Value("string key")) << "a copy keeps a working index";
    copy.clear();
    // Clearing has to empty the lookup along with the entries. The write that follows shows that
    // the cleared dictionary is usable again and finds the new value, not the old one.
    EXPECT_EQ(copy.find("1"), nullptr);
    copy.set("1", 1);
    EXPECT_EQ(*copy.find("1"), Value(1));
  }
}

// Fractions are cut towards zero and values out of range stop at the nearest end of the target
// type. For example -3.9 gives -3 as signed and 0 as unsigned, and 2^32+1 gives the int32 maximum,
// not the 1 that dropping the high bits would leave. NaN, strings and null give zero and false.
TEST(ValueTest, NumberConversionsTruncateAndSaturate) {
  struct Case {
    const char* name;
    Value v;
    int32_t i32;
    int64_t i64;
    uint32_t u32;
    uint64_t u64;
    // Not derived from the integer results: 0.5 becomes 0 in all four integer types and is still
    // true.
    bool b;
  };
  constexpr auto i32max = std::numeric_limits<int32_t>::max();
  constexpr auto i32min = std::numeric_limits<int32_t>::min();
  constexpr auto i64max = std::numeric_limits<int64_t>::max();
  constexpr auto i64min = std::numeric_limits<int64_t>::min();
  constexpr auto u32max = std::numeric_limits<uint32_t>::max();
  constexpr auto u64max = std::numeric_limits<uint64_t>::max();
  const std::vector<Case> cases = {
      {"3.9", Value(3.9), 3, 3, 3, 3, true},
      {"-3.9", Value(-3.9), -3, -3, 0, 0, true},
      {"0.5", Value(0.5f), 0, 0, 0, 0, true},
      {"true", Value(true), 1, 1, 1, 1, true},
      {"-1", Value(-1), -1, -1, 0, 0, true},
      {"2^32+1", Value(int64_t{4294967297}), i32max, 4294967297, u32max, 4294967297, true},
      {"uint64 max", Value(u64max), i32max, i64max, u32max, u64max, true},
      {"1e30", Value(1e30), i32max, i64max, u32max, u64max, true},
      {"-1e30", Value(-1e30), i32min, i64min, 0, 0, true},
      {"NaN", Value(std::nan("")), 0, 0, 0, 0, false},
      {"string 42", Value("42"), 0, 0, 0, 0, false},
      {"null", Value(), 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v.toInt32(), c.i32);
    EXPECT_EQ(c.v.toInt64(), c.i64);
    EXPECT_EQ(c.v.toUInt32(), c.u32);
    EXPECT_EQ(c.v.toUInt64(), c.u64);
    EXPECT_EQ(c.v.toBool(), c.b);
  }
  // 2^63 is one above the int64 maximum, so a conversion by way of int64 could not return it.
  EXPECT_EQ(Value(uint64_t{1} << 63).toDouble(), 9223372036854775808.0);
  EXPECT_EQ(Value(0.1f).toFloat(), 0.1f);
}

// The kind follows from how the number is written and its size: integers that fit become Int64,
// larger ones UInt64, and a fraction or exponent makes a Double, even for 1e2, which is whole.
TEST(ValueTest, ReadsJSONInDocumentOrderWithTheNumberKinds) {
  auto v = Value::fromJSON(
      R"({"z": 1, "a": [true, null, 2.5, "s"], "big": 18446744073709551615, "max": 9223372036854775807, "neg": -5, "e": 1e2})");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->isDictionary());
  EXPECT_EQ(v->dictionaryPtr()->keys(), (std::vector<Value>{"z", "a", "big", "max", "neg", "e"}));
  EXPECT_EQ(v->find("z")->type(), Value::Type::Int64);
  EXPECT_EQ(v->find("big")->type(), Value::Type::UInt64);
  EXPECT_EQ(v->find("big")->toUInt64(), std::numeric_limits<uint64_t>::max());
  // 9223372036854775807 is the last integer that still fits Int64.
  EXPECT_EQ(v->find("max")->type(), Value::Type::Int64);
  EXPECT_EQ(v->find("neg")->toInt64(), -5);
  EXPECT_EQ(v->find("e")->type(), Value::Type::Double);
  const Value& a = *v->find("a");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a.at(0)->type(), Value::Type::Bool);
  EXPECT_TRUE(a.at(1)->isNull());
  EXPECT_EQ(a.at(2)->type(), Value::Type::Double);
  EXPECT_EQ(*a.at(3), Value("s"));
  // An index past the end gives a null pointer, not a failure.
  EXPECT_EQ(a.at(4), nullptr);

  // A repeated key keeps its first place and takes the last value.
  auto repeated = Value::fromJSON(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->dictionaryPtr()->keys(), (std::vector<Value>{"a", "b"}));
  EXPECT_EQ(*repeated->find("a"), Value(3));

  // A lone scalar is a complete document, and the spaces around it are skipped.
  auto scalar = Value::fromJSON(std::string_view("  7 "));
  ASSERT_TRUE(scalar);
  EXPECT_EQ(*scalar, Value(7));
}

TEST(ValueTest, WritesJSONOrFailsForWhatJSONCannotHold) {
  struct Case {
    const char* name;
    Value v;
    // The exact text expected, or nullopt where writing must fail.
    std::optional<std::string> compact;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"ordered dictionary", Value::dictionary({{"z", 1}, {"a", Value::array({true, Value(), "x"})}}),
       R"({"z":1,"a":[true,null,"x"]})"},
      {"number kinds", Value::array({int32_t{-2}, std::numeric_limits<uint64_t>::max(), 2.5, 0.5f, false}),
       "[-2,18446744073709551615,2.5,0.5,false]"},
      {"escapes", Value("a\"b\n\xc3\xa9"), R"("a\"b\n)" "\xc3\xa9\""},
      {"empty containers", Value::array({Value(Dictionary()), Value(Value::Array())}), "[{},[]]"},
      {"bytes", Value(Bytes{1}), std::nullopt},
      {"date", Value(Date()), std::nullopt},
      {"set", Value(Value::Set{{1}}), std::nullopt},
      {"object", Value::object(std::make_shared<int>(1)), std::nullopt},
      {"number key", Value::dictionary({{1, "x"}}), std::nullopt},
      {"NaN", Value(std::nan("")), std::nullopt},
      {"infinity deep inside", Value::dictionary({{"a", Value::array({1, inf})}}), std::nullopt},
      {"float infinity", Value(std::numeric_limits<float>::infinity()), std::nullopt},
      {"string that is not UTF-8", Value("\xff\xfe"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto compact = c.v.toJSON();
    EXPECT_EQ(compact, c.compact);
    // Indented output has to succeed and fail for the same values as the compact form.
    EXPECT_EQ(c.v.toJSON(true).has_value(), c.compact.has_value());
    if (!compact) continue;
    auto back = Value::fromJSON(*compact);
    ASSERT_TRUE(back);
    // Number kinds may change on the way: 0.5f is read back as a Double and int32 -2 as an Int64.
    // The check holds because equality looks at the numeric value.
    EXPECT_EQ(*back, c.v);
    EXPECT_EQ(back->toJSON(), compact);
  }
  // A float is written as its shortest text, not as the double nearest to it.
  EXPECT_EQ(Value(0.1f).toJSON(), "0.1");
}

TEST(ValueTest, PrettyJSONIsIndentedAndReadsBack) {
  Value v = Value::dictionary({{"name", "cam"}, {"modes", Value::array({1, 2})}});
  // Two spaces for each level, one after the colon, and no newline at the end.
  auto pretty = v.toJSON(true);
  ASSERT_TRUE(pretty);
  EXPECT_EQ(*pretty, "{\n  \"name\": \"cam\",\n  \"modes\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(Value::fromJSON(*pretty), v);
}

TEST(ValueTest, MalformedJSONGivesNothing) {
  // The last row passes its length of 7 because a plain C string would end at the embedded zero
  // byte. The long run of brackets is never closed, so it has to be refused in any case; what it
  // adds is that the reader must return and not run out of stack.
  const std::vector<std::string> inputs = {
      "",
      "   ",
      "{",
      "[1,]",
      R"({"a":})",
      R"({"a" 1})",
      R"({1: 2})",
      "nul",
      "[1] x",
      "[1][2]",
      "\"\xff\"",  // not UTF-8
      "\"abc",
      "01",
      "NaN",
      "[1e400]",  // no double holds it
      "// comment\n1",
      std::string(100000, '['),  // far deeper than any real document
      std::string("[1,\0 2]", 7),
  };
  for (const auto& text : inputs) {
    // Cut short so that the row of 100000 brackets does not flood the failure message.
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(Value::fromJSON(text), std::nullopt);
    // The overload that takes bytes must refuse the same inputs as the one that takes text.
    EXPECT_EQ(Value::fromJSON(bytesFromString(text)), std::nullopt);
  }
  // Depth a real document may have still reads.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(Value::fromJSON(deep));
}

TEST(ValueTest, CopiesAreDeepButShareObjects) {
  auto shared = std::make_shared<std::string>("camera");
  Value original = Value::dictionary({{"list", Value::array({1, Value::dictionary({{"k", "v"}})})}, {"obj", Value::object(shared)}});
  Value copy = original;

  // Changes the copy at two depths: the list itself and the dictionary inside it. Appending leaves
  // that dictionary at index 1, which the next statement relies on.
  copy.dictionaryPtr()->find("list")->arrayPtr()->push_back(3);
  (*copy.dictionaryPtr()->find("list")->arrayPtr())[1].dictionaryPtr()->set("k", "changed");

  EXPECT_EQ(original.find("list")->size(), 2u);
  EXPECT_EQ(*original.find("list")->at(1)->find("k"), Value("v"));
  EXPECT_NE(copy, original);
  // Compares pointers, so it passes only if both Values refer to the very same string object.
  EXPECT_EQ(copy.find("obj")->objectAs<std::string>(), shared);
  EXPECT_EQ(copy.find("obj")->objectAs<int>(), nullptr);  // another type gives nothing
}

TEST(ValueTest, DescriptionRendersEveryKind) {
  Value v = Value::dictionary({{"s", "t\"x"},
                               {1, Value::array({true, 2.5, 0.1f, Value()})},
                               {"b", Value(Bytes{0x0a, 0xff})},
                               {"set", Value(Value::Set{{"m"}})},
                               {"d", Value(Date(std::chrono::seconds(86400)))}});
  // Strings are quoted and escaped inside a container but plain at the top level. A bool prints as
  // 1 here, unlike in JSON, and 86400 seconds are exactly one day after the start of 1970.
  EXPECT_EQ(v.description(),
            R"({"s": "t\"x", 1: [1, 2.5, 0.1, null], "b": <0aff>, "set": {("m")}, "d": 1970-01-02 00:00:00 +0000})");
  EXPECT_EQ(Value("plain").description(), "plain");
  // Floats in plain decimal with the shortest digits that read back the same value.
  EXPECT_EQ(Value(1e-7).description(), "0.0000001");
  EXPECT_EQ(Value(1e21).description(), "1000000000000000000000");
  EXPECT_EQ(Value(-2.5e-3f).description(), "-0.0025");
  EXPECT_EQ(Value(0.1 + 0.2).description(), "0.30000000000000004");
  // The smallest double is about 4.9e-324, and the single digit 5 is enough to read it back: "0.",
  // then 323 zeros, then 5, makes 326 characters.
  EXPECT_EQ(Value(std::numeric_limits<double>::denorm_min()).description().size(), 326u);
  // Only the start is compared, since the address after it differs from run to run.
  EXPECT_NE(Value::object(std::make_shared<int>(1)).description().find("<int 0x"), std::string::npos);
}

}  // namespace
}  // namespace platform
