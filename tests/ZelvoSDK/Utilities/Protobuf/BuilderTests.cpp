/*
 * Checks how a Builder collects fields into a protobuf message and hands it over. Tests fill it by
 * setters, by merging messages or by merging wire bytes, then read the outcome through build(),
 * buildPartial() or result(). Several results are compared as hex of the serialized message, which
 * shows field presence, order and unknown fields at once.
 */
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/proto/ZVProtoBufNames.h"
#include "ZelvoSDK/proto/response_capabilities.pb.h"
#include "ZelvoSDK/proto/response_generic.pb.h"
#include "ZelvoSDK/proto/request_set_suspend_sequence.pb.h"
#include "tests/ZelvoSDK/proto/ProtoTestSupport.h"

using prototest::bytes;
using prototest::hex;

namespace {

RequestSetSuspendSequenceSuspendInstructionEntry step(int32_t timeValue) {
  RequestSetSuspendSequenceSuspendInstructionEntry entry;
  entry.set_time_unit(EnumTimeUnitTimeunitMinutes);
  entry.set_power_state(EnumPowerStateOff);
  entry.set_time_value(timeValue);
  return entry;
}

}  // namespace

TEST(Builder, BuildRefusesAMissingRequiredFieldAndKeepsTheMessage) {
  Builder<ResponseGeneric> builder;
  EXPECT_EQ(builder.build(), nullptr);
  EXPECT_EQ(builder.missingRequiredFields(), "result");

  // The refused build above left the builder usable, so setting the one missing field is enough
  // for the next build to succeed.
  builder->set_result(EnumResultGenericResultUnknown);
  const auto built = builder.build();
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(built->has_result());
  // Zero is a set value here: 08 is the tag of field 1 as a varint and 00 its value, so presence
  // does not depend on being non-zero.
  EXPECT_EQ(hex(ZVProtoBuf::data(*built)), "08 00");
  EXPECT_FALSE(builder->has_result()) << "the builder goes on with a fresh message";
}

TEST(Builder, BuildPartialHandsOverWithoutTheTest) {
  Builder<ResponseGeneric> builder;
  const auto partial = builder.buildPartial();
  ASSERT_NE(partial, nullptr);
  EXPECT_FALSE(partial->IsInitialized());
  EXPECT_TRUE(ZVProtoBuf::data(*partial).empty());
}

TEST(Builder, ARequiredFieldMissingInAListElementFailsTheWholeMessage) {
  Builder<RequestSetSuspendSequence> builder;
  *builder->add_entries() = step(5);
  auto* incomplete = builder->add_entries();
  incomplete->set_time_unit(EnumTimeUnitTimeunitHours);
  incomplete->set_power_state(EnumPowerStateBle);
  EXPECT_EQ(builder.build(), nullptr);
  // The index counts from zero: entry 0 from step(5) is complete, entry 1 lacks only its time.
  EXPECT_EQ(builder.missingRequiredFields(), "entries[1].time_value");

  incomplete->set_time_value(0);
  EXPECT_NE(builder.build(), nullptr);
}

TEST(Builder, MergeAppendsListsAndIgnoresTheDefaultInstance) {
  Builder<RequestSetSuspendSequence> other;
  *other->add_entries() = step(2);
  *other->add_entries() = step(3);
  const auto two = other.build();

  Builder<RequestSetSuspendSequence> builder;
  *builder->add_entries() = step(1);
  builder.mergeFrom(RequestSetSuspendSequence::default_instance()).mergeFrom(*two);
  ASSERT_EQ(builder->entries_size(), 3);
  EXPECT_EQ(builder->entries(0).time_value(), 1);
  EXPECT_EQ(builder->entries(2).time_value(), 3);

  builder.mergeFrom(builder.result());
  EXPECT_EQ(builder->entries_size(), 6) << "merging a builder's own message doubles its lists";
}

TEST(Builder, MergeOverwritesPresentFieldsAndAddsUnknownOnes) {
  Builder<ResponseCapabilities> builder;
  ASSERT_TRUE(builder.mergeFromData(bytes("08 01 10 02 30 09")));
  ASSERT_TRUE(builder.mergeFromData(bytes("08 03 10 03")));
  // 08 03 replaces result 1, command 3 (10 03) follows command 2, and 30 09, field 6, is carried
  // along as unknown behind the known fields.
  EXPECT_EQ(hex(ZVProtoBuf::data(*builder.build())), "08 03 10 02 10 03 30 09");
}

TEST(Builder, MalformedBytesLeaveTheBuilderAsItWas) {
  Builder<ResponseCapabilities> builder;
  builder->set_result(EnumResultGenericResultSuccess);
  // Both inputs begin with a complete command, 10 02, before failing: 18 is a tag with no value,
  // 0C ends a group that was never opened. Neither may leave that command behind.
  EXPECT_FALSE(builder.mergeFromData(bytes("10 02 18")));
  EXPECT_FALSE(builder.mergeFromData(bytes("10 02 0C")));
  EXPECT_EQ(hex(ZVProtoBuf::data(builder.result())), "08 01");
}

TEST(Builder, PrototypeAndCloneCopyAndStayIndependent) {
  Builder<ResponseCapabilities> original;
  ASSERT_TRUE(original.mergeFromData(bytes("08 01 10 02 48 01")));
  Builder<ResponseCapabilities> fromPrototype(original.result());
  Builder<ResponseCapabilities> copy = original.clone();
  copy->add_commands(EnumNetworkCommandConnect);
  // Cleared only after both copies are made, so shared storage would show up in the comparisons
  // below.
  original.clear();

  EXPECT_EQ(hex(ZVProtoBuf::data(fromPrototype.result())), "08 01 10 02 48 01");
  EXPECT_EQ(hex(ZVProtoBuf::data(copy.result())), "08 01 10 02 10 04 48 01");
  EXPECT_TRUE(ZVProtoBuf::data(original.result()).empty());
  EXPECT_EQ(&Builder<ResponseCapabilities>::defaultInstance(), &ResponseCapabilities::default_instance());
}
