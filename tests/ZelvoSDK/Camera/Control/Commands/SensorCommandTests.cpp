// The sensor parser (pages of scan results and of the whitelist, single whitelisted sensors, with
// the failures each kind makes), the replies of the sensor commands that read data, and the
// sensor models' texts.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetAutoconnectCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetDeviceInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetScanResultsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairingAvailableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorParser.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistCommand.h"

using platform::Value;

namespace cmdtest {
namespace {

// Camera JSON goes to the sensor parser directly, then through the sensor commands over a scripted
// client, to settle which input gives a result, a partial result or an error. The page builder
// wraps device texts in a page that can lack one of its counters, and this helper turns text into
// the value the parser takes; text that is no JSON fails the test and yields a null value. Command
// tests go through run, which sets the reply, executes the command and returns the recorded
// response.
Value json(std::string_view text) {
  auto value = Value::fromJSON(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Value());
}

constexpr std::string_view kScanDevice =
    R"({"name": "HR", "address": "AA:BB", "address_type": 1, "rssi": -61, "profile_uuid16": ["180D"]})";
// The flags mix 1, 0 and true, so numbers and booleans both have to be accepted as flags.
constexpr std::string_view kPairedDevice =
    R"({"name": "HR", "address": "AA:BB", "mitm_paired": 1, "connected": 0, "auto_connect": true})";

// Naming a counter in `without` leaves it out. The devices are pasted in as they are, so "3" makes
// an array that holds a number instead of an object.
std::string page(std::string_view devices, std::string_view without = "") {
  std::string text = "{";
  // The four values differ, so a counter read from the wrong key shows up in the assertions.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"list_id", "7"}, {"total", "3"}, {"index_count", "2"}, {"index", "1"}}) {
    // The trailing comma is valid because device_array follows the counters in any case.
    if (key != without) text += "\"" + key + "\": " + value + ", ";
  }
  return text + "\"device_array\": [" + std::string(devices) + "]}";
}

TEST(ZVBLESensorParserTest, ScanPagesParseWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::string page;
    size_t devices;  // SIZE_MAX: no page
  };
  const std::string bad = R"({"name": "X", "address": "CC", "address_type": 0})";  // no "rssi"
  // A page with an empty device array is valid, but one bad device spoils the whole page, even
  // when the device before it is good.
  const std::vector<Case> cases = {
      {"two devices", page(std::string(kScanDevice) + ", " + std::string(kScanDevice)), 2},
      {"no devices", page(""), 0},
      {"bad second device", page(std::string(kScanDevice) + ", " + bad), SIZE_MAX},
      {"a text where the signal is a number", page(R"({"name": "X", "address": "C", "address_type": 0, "rssi": "-1"})"),
       SIZE_MAX},
      {"a null name", page(R"({"name": null, "address": "C", "address_type": 0, "rssi": -1})"), SIZE_MAX},
      {"no list id", page(std::string(kScanDevice), "list_id"), SIZE_MAX},
      {"no index", page(std::string(kScanDevice), "index"), SIZE_MAX},
      {"a device that is no object", page("3"), SIZE_MAX},
      {"no page at all", "[1]", SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared anew for each case, so that an error from an earlier page can't satisfy or spoil
    // the checks.
    platform::ErrorPtr error;
    auto response = ZVBLESensorParser::parseScanResponseWithDictionary(json(c.page), &error);
    if (c.devices == SIZE_MAX) {
      EXPECT_FALSE(response);
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
      // A bad device, a missing counter and a page that is no object share this message.
      EXPECT_EQ(zvtest::developerMessage(error), "Error parsing scan results");
      continue;
    }
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    EXPECT_EQ(response->devices().size(), c.devices);
    EXPECT_EQ(response->resultId(), 7u);
    EXPECT_EQ(response->totalDeviceCount(), 3u);
    // The page without devices also reports 2 here, so the count is the page's own index_count and
    // not the length of the array.
    EXPECT_EQ(response->currentDeviceCount(), 2u);
    EXPECT_EQ(response->currentDeviceIndex(), 1u);
  }
  // The error argument can be left out.
  auto response = ZVBLESensorParser::parseScanResponseWithDictionary(json(page(kScanDevice)));
  ASSERT_TRUE(response);
  const auto& device = *response->devices()[0];
  EXPECT_EQ(device.name(), "HR");
  EXPECT_EQ(device.address(), "AA:BB");
  EXPECT_EQ(device.addressType(), 1);
  EXPECT_EQ(device.signalStrength(), -61);
  // The UUIDs are handed on as the JSON list, so they are compared with a parsed one.
  EXPECT_EQ(device.shortUUIDs(), json(R"(["180D"])"));
  EXPECT_FALSE(device.longUUIDs());
  EXPECT_NE(device.description().find("addressType: Private, signalStrength: -61"), std::string::npos);
}

TEST(ZVBLESensorParserTest, AWhitelistStopsAtItsFirstBadDeviceAndKeepsTheOnesBefore) {
  const std::string bad = R"({"name": "X", "address": "CC", "mitm_paired": 0, "auto_connect": 0})";  // no "connected"
  platform::ErrorPtr error;
  // The order is good, bad, good. Parsing ends at the second device, so the valid third one is
  // lost and 1 device remains. Response and error are both set, so a caller has to look at the
  // error even when it gets a response.
  auto cut = ZVBLESensorParser::parseWhitelistResponseWithDictionary(
      json(page(std::string(kPairedDevice) + ", " + bad + ", " + std::string(kPairedDevice))), &error);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->devices().size(), 1u);
  ASSERT_TRUE(error);
  EXPECT_EQ(zvtest::developerMessage(error), "Error parsing whitelist sensor");

  // Cleared because the error of the call before would otherwise satisfy the next check.
  error = nullptr;
  // A missing page counter gives no response at all, unlike a bad device, and the message is the
  // one used for scan pages.
  EXPECT_FALSE(ZVBLESensorParser::parseWhitelistResponseWithDictionary(json(page(kPairedDevice, "list_id")), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(zvtest::developerMessage(error), "Error parsing scan results");

  error = nullptr;
  auto whole = ZVBLESensorParser::parseWhitelistResponseWithDictionary(json(page(kPairedDevice)), &error);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(error);
  const auto& sensor = *whole->devices()[0];
  EXPECT_TRUE(sensor.pinProtected());
  EXPECT_FALSE(sensor.connected());
  EXPECT_TRUE(sensor.autoConnectEnabled());
  // The names differ and the address is the same, which is enough for two sensors to be equal.
  EXPECT_TRUE(sensor.isEqual(ZVBLESensor("other name", "AA:BB")));
}

TEST(ZVBLESensorParserTest, AddressTypeTexts) {
  EXPECT_EQ(ZVBLESensorScanResult::stringFromAddressType(0), "Public");
  EXPECT_EQ(ZVBLESensorScanResult::stringFromAddressType(1), "Private");
  // Numbers on either side of the known 0 and 1 get a text of their own instead of failing.
  EXPECT_EQ(ZVBLESensorScanResult::stringFromAddressType(2), "Unknown / Invalid");
  EXPECT_EQ(ZVBLESensorScanResult::stringFromAddressType(-1), "Unknown / Invalid");
}

class ZVBLESensorCommandTest : public CommandTest {
 protected:
  ZVCommandResponsePtr run(ZVCommand& command, ScriptedReply reply) {
    // The reply is captured by value because the responder stays on the client after this call
    // returns.
    client->setResponder([reply](const platform::URLRequest&, bool) { return reply; });
    auto& done = newRecorder();
    command.executeWithZVControlCommandSender(control, done.block());
    // Read without waiting: the completion has to come within the execute call.
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
};

TEST_F(ZVBLESensorCommandTest, ReadingCommandsNeedADictionaryAndPassTheParsersAnswer) {
  ZVBLESensorGetScanResultsCommand scan(std::nullopt);
  // The qualified name is needed because the variable being declared here already hides the
  // function in its own initializer.
  auto page = run(scan, {json(::cmdtest::page(kScanDevice))});
  ASSERT_FALSE(page->error());
  auto scanPage = page->data().objectAs<ZVBLESensorScanResponse>();
  ASSERT_TRUE(scanPage);
  EXPECT_EQ(scanPage->devices().size(), 1u);
  EXPECT_EQ(client->urls().back(), "http://172.20.110.51:80/zv/zvControl/command/ble/scan/list");
  ZVBLESensorGetScanResultsCommand second(int64_t{2});
  // The answer is ignored; what counts is that the page number 2 becomes the query item p=2.
  run(second, {json("{}")});
  EXPECT_EQ(client->urls().back(), "http://172.20.110.51:80/zv/zvControl/command/ble/scan/list?p=2");

  auto array = run(scan, {json("[1]")});
  ASSERT_TRUE(array->error());
  EXPECT_TRUE(array->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_TRUE(array->data().isNull());

  // A whitelist cut at a bad device: the error, with the page of the devices before it.
  ZVBLESensorWhitelistCommand whitelist(std::nullopt);
  auto cut = run(whitelist, {json(::cmdtest::page(std::string(kPairedDevice) + R"(, {"name": "X"})"))});
  ASSERT_TRUE(cut->error());
  // The page with the one good device travels in the error's user info, under the developer data
  // key.
  const Value* kept = cut->error()->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->objectAs<ZVBLESensorWhitelistResponse>());
  EXPECT_EQ(kept->objectAs<ZVBLESensorWhitelistResponse>()->devices().size(), 1u);

  ZVBLESensorGetDeviceInfoCommand info(std::make_shared<const ZVBLESensor>("HR", "AA:BB"));
  // The sensor sits one level down, under "device"; the empty object further below lacks that key
  // and gives an error.
  auto device = run(info, {json(std::string(R"({"device": )") + std::string(kPairedDevice) + "}")});
  ASSERT_FALSE(device->error()) << device->description();
  EXPECT_TRUE(device->data().objectAs<ZVBLEPairedSensor>());
  // The colon of the address is percent-encoded, so AA:BB becomes AA%3ABB.
  EXPECT_EQ(client->urls().back(), "http://172.20.110.51:80/zv/zvControl/command/ble/whitelist/device?address=AA%3ABB");
  EXPECT_TRUE(run(info, {json("{}")})->error());

  ZVBLESensorGetAutoconnectCommand autoConnect;
  // The camera's number is passed on as the integer 1, not turned into a boolean.
  EXPECT_EQ(run(autoConnect, {json(R"({"auto_connect": 1})")})->data(), Value(int64_t{1}));
  // A dictionary without the key is no error but gives null data, so a caller must tell "not
  // reported" from 0.
  auto missing = run(autoConnect, {json("{}")});
  EXPECT_FALSE(missing->error());
  EXPECT_TRUE(missing->data().isNull());
  EXPECT_TRUE(run(autoConnect, {json("[1]")})->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

TEST_F(ZVBLESensorCommandTest, PairingAvailableIsFalseWithoutErrorWhenTheCameraCantBeReached) {
  ZVBLESensorPairingAvailableCommand available;
  // Reaching the camera is enough for true, even with an empty object as the reply.
  auto reached = run(available, {json("{}")});
  EXPECT_FALSE(reached->error());
  EXPECT_EQ(reached->data(), Value(true));
  // The network error becomes the answer false, and the response no longer tells why.
  auto unreachable = run(available, {Value(), ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "unreachable")});
  EXPECT_FALSE(unreachable->error());
  EXPECT_EQ(unreachable->data(), Value(false));
}

}  // namespace
}  // namespace cmdtest
