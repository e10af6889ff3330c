/*
 * Feeds JSON replies straight to the whitelist parser, with no camera or sender in between, and
 * checks the page of sensors and the error that come back. The two results are not exclusive: a
 * missing top-level key gives an error and no page, while a bad device gives an error together
 * with a page of the devices before it. A caller therefore has to look at the error even when it
 * holds a page. Equality and hashing across the plain and paired sensor types are checked as well.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// A null error or one without a message gives an empty string, so a comparison fails normally
// instead of reading through a null pointer.
std::string messageOf(const platform::ErrorPtr& error) {
  const platform::Value* message = error ? error->userInfo().find(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return message ? message->string() : "";
}

TEST(ZVBLESensorWhitelistParserTest, EveryTopLevelKeyIsRequired) {
  for (std::string_view missing : {"list_id", "total", "index_count", "index", "device_array"}) {
    platform::Value reply = json(R"({"list_id": 2, "total": 1, "index_count": 1, "index": 0, "device_array": []})");
    // The reply is built anew on each pass, so exactly one key is missing at a time.
    reply.dictionaryPtr()->erase(platform::Value(missing));
    platform::ErrorPtr error;
    EXPECT_FALSE(ZVBLESensorParser::parseWhitelistResponseWithDictionary(reply, &error)) << missing;
    ASSERT_TRUE(error) << missing;
    EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidData);
    EXPECT_EQ(messageOf(error), "Error parsing scan results");
  }
}

TEST(ZVBLESensorWhitelistParserTest, ABadDeviceStopsReadingAndTheEarlierOnesTravelWithTheError) {
  // Device "b" has no "connected" entry. Device "c" is complete, yet it must not appear, because
  // reading ends at "b".
  const auto reply = json(R"({"list_id": 2, "total": 3, "index_count": 3, "index": 0, "device_array": [
      {"name": "a", "address": "A", "mitm_paired": 1, "connected": 0, "auto_connect": true},
      {"name": "b", "address": "B", "mitm_paired": 0, "auto_connect": 0},
      {"name": "c", "address": "C", "mitm_paired": 0, "connected": 1, "auto_connect": 0}]})");
  platform::ErrorPtr error;
  const auto page = ZVBLESensorParser::parseWhitelistResponseWithDictionary(reply, &error);
  ASSERT_TRUE(page);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_EQ(messageOf(error), "Error parsing whitelist sensor");
  ASSERT_EQ(page->devices().size(), 1u);
  const auto& first = *page->devices()[0];
  EXPECT_EQ(first.address(), "A");
  EXPECT_TRUE(first.pinProtected());
  EXPECT_FALSE(first.connected());
  EXPECT_TRUE(first.autoConnectEnabled());
  EXPECT_EQ(page->resultId(), 2u);
  // The total is the one the reply states, 3, and not the number of devices that were read, 1.
  EXPECT_EQ(page->totalDeviceCount(), 3u);
}

TEST(ZVBLESensorWhitelistParserTest, FlagsAreReadByTheirTruthValue) {
  struct Case {
    const char* value;
    bool expected;
  };
  // The value 2 shows that a number counts as true when it is not zero, not just when it equals 1.
  for (const Case& c : {Case{"true", true}, Case{"false", false}, Case{"1", true}, Case{"0", false}, Case{"2", true}}) {
    const std::string text = std::string(R"({"name": "n", "address": "A", "mitm_paired": )") + c.value +
                             R"(, "connected": )" + c.value + R"(, "auto_connect": )" + c.value + "}";
    platform::ErrorPtr error;
    const auto sensor = ZVBLESensorParser::parseWhitelistDeviceWithDictionary(json(text), &error);
    ASSERT_TRUE(sensor) << c.value;
    EXPECT_FALSE(error);
    EXPECT_EQ(sensor->pinProtected(), c.expected) << c.value;
    EXPECT_EQ(sensor->connected(), c.expected) << c.value;
    EXPECT_EQ(sensor->autoConnectEnabled(), c.expected) << c.value;
  }
}

TEST(ZVBLESensorWhitelistParserTest, SensorsAreEqualByAddressEitherWayRound) {
  const ZVBLESensor plain("strap", "AA:BB");
  const ZVBLEPairedSensor paired("other name", "AA:BB", true, false, true);
  const ZVBLESensor elsewhere("strap", "CC:DD");
  // Both directions are checked because the two objects differ in type and name. Equal sensors
  // must also share a hash, or a hashed container would keep both.
  EXPECT_TRUE(plain.isEqual(paired));
  EXPECT_TRUE(paired.isEqual(plain));
  EXPECT_EQ(plain.hash(), paired.hash());
  EXPECT_FALSE(plain.isEqual(elsewhere));
}

}  // namespace
