/*
 * Checks the conversion between Value and XPCObject in both directions. The table test sends each
 * value through newXPCObject and feeds the result straight into xpcObjectToNSObject, so a row
 * covers the way there and the way back. The second test builds its XPC objects by hand, to cover
 * dates, nulls and uuids, which no row of the table produces.
 */
#include "app/NSObject+XPCHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Value;
using platform::XPCObject;
using platform::XPCObjectPtr;

namespace {

using Type = XPCObject::Type;

// A fixed moment keeps runs repeatable. The rows that use it expect it to vanish, so its value
// appears in no expected result.
const platform::Date kDate = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

// What a value becomes in XPC (type and, for scalars, content), and what it reads back as.
TEST(XPCHelpersTest, ValuesConvertBothWaysAsTheTableSays) {
  struct Case {
    const char* name;
    Value value;
    std::optional<Type> xpcType;  // none: no XPC form
    std::optional<Value> back;    // what converting back gives
    // Compared apart from `back`, so that a row pins the type even where two numbers of different
    // types might compare equal. Rows without an XPC form leave it unread.
    Value::Type backType = Value::Type::Null;
  };
  // 2^64 - 1 fits neither int64_t nor, exactly, a double, so a detour through either would show in
  // the round trip.
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {
      {"true stays a boolean", Value(true), Type::Bool, Value(true), Value::Type::Bool},
      {"false stays a boolean", Value(false), Type::Bool, Value(false), Value::Type::Bool},
      {"unsigned 64-bit round trip", Value(big), Type::UInt64, Value(big), Value::Type::UInt64},
      {"signed 64-bit stays signed", Value(int64_t{-5}), Type::Int64, Value(int64_t{-5}), Value::Type::Int64},
      {"32-bit integer becomes a double", Value(int32_t{7}), Type::Double, Value(7.0), Value::Type::Double},
      {"float becomes a double", Value(1.5f), Type::Double, Value(1.5), Value::Type::Double},
      {"double", Value(2.25), Type::Double, Value(2.25), Value::Type::Double},
      {"string", Value("h\xC3\xA9llo"), Type::String, Value("h\xC3\xA9llo"), Value::Type::String},
      {"data is copied", Value(platform::Bytes{0, 1, 255}), Type::Data, Value(platform::Bytes{0, 1, 255}), Value::Type::Bytes},
      {"date has no XPC form", Value(kDate), std::nullopt, std::nullopt},
      {"null has no XPC form", Value(), std::nullopt, std::nullopt},
      {"empty dictionary", Value(platform::Dictionary()), Type::Dictionary, Value(platform::Dictionary()),
       Value::Type::Dictionary},
      {"empty array", Value(Value::Array()), Type::Array, Value(Value::Array()), Value::Type::Array},
      {"dates are left out of dictionaries",
       Value::dictionary({{"when", kDate}, {"n", uint64_t{3}}, {7, "numeric key"}}), Type::Dictionary,
       Value::dictionary({{"n", uint64_t{3}}}), Value::Type::Dictionary},
      {"dates are left out of arrays", Value::array({Value("a"), Value(kDate), Value(true)}), Type::Array,
       Value::array({Value("a"), Value(true)}), Value::Type::Array},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XPCObjectPtr xpc = newXPCObject(c.value);
    // A row without an XPC form ends here. One that has a form must also fill in `back`, which is
    // dereferenced below.
    if (!c.xpcType) {
      EXPECT_FALSE(xpc);
      continue;
    }
    ASSERT_TRUE(xpc);
    EXPECT_EQ(xpc->type(), *c.xpcType);
    const auto back = xpcObjectToNSObject(xpc);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *c.back);
    EXPECT_EQ(back->type(), c.backType);
  }
}

TEST(XPCHelpersTest, NestedContainersKeepTheirTypesAndSkipWhatHasNoForm) {
  XPCObjectPtr inner = XPCObject::array();
  // The number sits between two entries that have no Value form, so skipping has to close the gap:
  // index 1 here is index 0 in the result.
  inner->append(XPCObject::date({5}));
  inner->append(XPCObject::uint64(9));
  inner->append(XPCObject::null());
  XPCObjectPtr outer = XPCObject::dictionary();
  outer->set("list", inner);
  outer->set("id", XPCObject::uuid({}));
  outer->set("on", XPCObject::boolean(true));

  const auto value = xpcObjectToNSObject(outer);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, Value::dictionary({{"list", Value::array({Value(uint64_t{9})})}, {"on", true}}));
  EXPECT_EQ(value->find("list")->at(0)->type(), Value::Type::UInt64);
  EXPECT_EQ(value->find("on")->type(), Value::Type::Bool);
  // Outside a container there is nothing to leave the date out of, so the whole result is empty,
  // as it is for a null pointer.
  EXPECT_FALSE(xpcObjectToNSObject(XPCObject::date({1})));
  EXPECT_FALSE(xpcObjectToNSObject(nullptr));
}

}  // namespace
