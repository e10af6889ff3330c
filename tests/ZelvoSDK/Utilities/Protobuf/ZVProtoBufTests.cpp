/*
 * Checks the static helpers of ZVProtoBuf: parsing with error reporting, text and dictionary
 * forms, masking of passwords, equality and hashing. Messages come from hex wire bytes, which
 * allow unknown or broken fields, or from a Builder. A fixture routes SDK log lines into a list,
 * because parsing tells two failures apart: bytes that cannot be read are logged, while readable
 * bytes lacking a required field are not. Log settings are static state, so the fixture undoes
 * them after each test.
 */
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/proto/request_connect_mfi.pb.h"
#include "ZelvoSDK/proto/request_connect_new.pb.h"
#include "ZelvoSDK/proto/request_set_suspend_sequence.pb.h"
#include "ZelvoSDK/proto/response_connect.pb.h"
#include "ZelvoSDK/proto/response_connect_new.pb.h"
#include "ZelvoSDK/proto/response_generic.pb.h"
#include "ZelvoSDK/proto/response_get_ap_entries.pb.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/ZelvoSDK/proto/ProtoTestSupport.h"

using platform::Value;
using prototest::bytes;

namespace {

// Uses EXPECT because gtest's fatal ASSERT macros cannot stand in a function that returns a value;
// bytes that do not parse therefore record a failure and give null.
std::shared_ptr<const ResponseGetApEntries> apEntries(std::string_view hex) {
  auto message = ZVProtoBuf::safeParseFromData<ResponseGetApEntries>(bytes(hex));
  EXPECT_NE(message, nullptr) << hex;
  return message;
}

}  // namespace

TEST(ZVProtoBuf, SafeParseGivesTheMessageAndLeavesTheErrorAlone) {
  const auto sentinel = platform::Error::make("sentinel", 1);
  platform::ErrorPtr error = sentinel;
  const auto reply = ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes("08 01"), &error);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->result(), EnumResultGenericResultSuccess);
  // Compares pointers: a successful parse must not write to the error place, not even to reset it.
  EXPECT_EQ(error, sentinel);
}

// Records what the SDK logs while a test turns logging on for ZelvoSDK.BLE.
class SafeParseLogTest : public testing::Test {
 protected:
  struct Line {
    std::string component;
    int32_t level;
    std::string message;
  };

  void SetUp() override {
    // The empty barrier waits for log work queued earlier, so a late line cannot land in the list
    // after it is cleared.
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    platform::UserDefaults::useInMemoryStandard();
    lines().clear();
    ZVSDKLog::setLogHandler(&record);
  }
  void TearDown() override {
    ZVSDKLog::setLevel(ZVSDKLogLevelOff, ZVSDKLog::numberOfComponents());
    ZVSDKLog::setEnable(false);
    ZVSDKLog::setLogHandler(nullptr);
  }

  static void logBLEAt(int32_t level) {
    ZVSDKLog::setEnable(true);
    ZVSDKLog::setLevel(level, static_cast<uint64_t>(ZVLOG_ZelvoSDK_BLE));
  }
  // The handler is a static function with no access to the fixture object, so the list is static
  // too. It outlives each test and has to be cleared by hand.
  static std::vector<Line>& lines() {
    static std::vector<Line> recorded;
    return recorded;
  }
  // A null component is stored as empty text, whereas message goes straight into a std::string and
  // must not be null.
  static void record(const char* component, int32_t level, const char*, int32_t, const char* message) {
    lines().push_back({component ? component : "", level, message});
  }
};

TEST_F(SafeParseLogTest, WellFormedBytesWithoutARequiredFieldAreInvalidAndLogNothing) {
  logBLEAt(ZVSDKLogLevelTrace);
  // No bytes; a result outside the enumeration (kept as an unrecognised field); only an
  // unrecognised field.
  const char* const inputs[] = {"", "08 06", "10 01"};
  // Protobuf's own parse calls can report missing required fields on stderr, so this capture shows
  // that no such line escapes.
  testing::internal::CaptureStderr();
  for (const char* hex : inputs) {
    SCOPED_TRACE(hex);
    platform::ErrorPtr error;
    EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes(hex), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidData);
    const Value* message = error->userInfoValue(kZVSDKErrorDeveloperMessageKey);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->string(), "Invalid protobuf");
    EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes(hex)), nullptr) << "no error place";
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(lines().empty());
}

TEST_F(SafeParseLogTest, MalformedBytesAreAnExceptionLoggedOnceAtErrorOnBLE) {
  // A truncated varint, a truncated length, an end-group tag without its group, a zero tag, an
  // unmatched end-group after an unrecognised field, a truncated fixed64.
  const char* const inputs[] = {"08", "08 01 12 7F", "08 01 0C", "08 01 00", "0A 02 FF FE 08 01 0C", "08 01 19 01 02"};
  // Runs at both levels to show that Trace adds no further lines: each input gives one line, at
  // Error.
  for (int32_t level : {ZVSDKLogLevelError, ZVSDKLogLevelTrace}) {
    logBLEAt(level);
    testing::internal::CaptureStderr();
    for (const char* hex : inputs) {
      SCOPED_TRACE(std::string(hex) + " at level " + std::to_string(level));
      lines().clear();
      platform::ErrorPtr error;
      EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes(hex), &error), nullptr);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), ZVSDKErrorCodeInvalidData);
      const Value* message = error->userInfoValue(kZVSDKErrorDeveloperMessageKey);
      ASSERT_NE(message, nullptr);
      EXPECT_TRUE(message->string().starts_with("Exception parsing protobuf: ")) << message->string();
      EXPECT_GT(message->string().size(), std::string_view("Exception parsing protobuf: ").size());
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_EQ(lines()[0].component, "ZelvoSDK.BLE");
      EXPECT_EQ(lines()[0].level, ZVSDKLogLevelError);
      EXPECT_EQ(lines()[0].message, message->string());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(SafeParseLogTest, MalformedBytesLogNothingBelowErrorOrWithLoggingOff) {
  ZVSDKLog::setEnable(true);
  ZVSDKLog::setLevel(ZVSDKLogLevelTrace, ZVSDKLog::numberOfComponents());
  ZVSDKLog::setLevel(ZVSDKLogLevelCritical, static_cast<uint64_t>(ZVLOG_ZelvoSDK_BLE));
  platform::ErrorPtr error;
  EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes("08"), &error), nullptr);
  // The caller still gets the full error; the log level governs only the log line.
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->userInfoValue(kZVSDKErrorDeveloperMessageKey)->string().starts_with("Exception parsing protobuf: "));
  EXPECT_TRUE(lines().empty()) << "ZelvoSDK.BLE below Error";

  // BLE goes back to Trace first, so the silence that follows can come only from the switch being
  // off.
  ZVSDKLog::setLevel(ZVSDKLogLevelTrace, static_cast<uint64_t>(ZVLOG_ZelvoSDK_BLE));
  ZVSDKLog::setEnable(false);
  EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes("08 01 0C")), nullptr);
  EXPECT_TRUE(lines().empty()) << "logging off";
}

TEST(ZVProtoBuf, SafeParseTakesTextThatIsNotUTF8AsItComes) {
  // An SSID can be any bytes.
  testing::internal::CaptureStderr();
  // 1A 0A opens an entry of 10 bytes: 0A 02 FF FE is its ssid and the remaining six bytes are
  // three varint fields. Protobuf can warn on stderr about strings that are not UTF-8, hence the
  // capture.
  const auto entries = ZVProtoBuf::safeParseFromData<ResponseGetApEntries>(
      bytes("08 01 10 07 1A 0A 0A 02 FF FE 10 03 20 01 28 00"));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->entries(0).ssid(), "\xFF\xFE");
  EXPECT_EQ(ZVProtoBuf::data(*entries), bytes("08 01 10 07 1A 0A 0A 02 FF FE 10 03 20 01 28 00"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ZVProtoBuf, SafeParseOfDeeplyNestedGroupsFailsWithoutRecursingAway) {
  std::string hex;
  // 1B is the start-group tag of field 3, so this nests 20000 groups and closes none. A parser
  // that recursed for each without a depth limit could exhaust the stack.
  for (int i = 0; i < 20000; ++i) hex += "1B ";
  EXPECT_EQ(ZVProtoBuf::safeParseFromData<ResponseGeneric>(bytes(hex)), nullptr);
}

TEST(ZVProtoBuf, DescriptionListsFieldsInNumberOrderWithNestedBlocks) {
  Builder<RequestSetSuspendSequence> sequence;
  auto* entry = sequence->add_entries();
  entry->set_time_unit(EnumTimeUnitTimeunitMinutes);
  entry->set_power_state(EnumPowerStateOff);
  entry->set_time_value(5);
  EXPECT_EQ(ZVProtoBuf::description(*sequence.build()),
            "entries {\n"
            "  timeUnit: EnumTimeUnitTimeunitMinutes\n"
            "  powerState: EnumPowerStateOff\n"
            "  timeValue: 5\n"
            "}\n");

  // The entry's 11 bytes end in 30 05, field 6, and the message ends in 58 01, field 11. Neither
  // is known to its type, so each prints under its number. The prefix comes before the nesting
  // indent.
  const auto reply = apEntries("08 01 10 07 1A 0B 0A 01 61 10 03 20 01 28 0F 30 05 58 01");
  EXPECT_EQ(ZVProtoBuf::description(*reply, "> "),
            "> result: EnumResultGenericResultSuccess\n"
            "> scanId: 7\n"
            "> entries {\n"
            ">   ssid: a\n"
            ">   signalStrengthBars: 3\n"
            ">   signalFrequencyMhz: 1\n"
            ">   scanEntryFlags: 15\n"
            ">   6: 5\n"
            "> }\n"
            "> 11: 1\n");

  Builder<RequestConnectNew> connect;
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  connect->set_static_ip(std::string("\x0A\x00\x00\x01", 4));
  // An empty value that was set still prints, as <>, just as the false below prints as 0.
  connect->set_gateway("");
  connect->set_set_to_least_preferred_ap(false);
  EXPECT_EQ(ZVProtoBuf::description(connect.result()),
            "staticIp: <0a000001>\n"
            "gateway: <>\n"
            "setToLeastPreferredAp: 0\n");
}

TEST(ZVProtoBuf, DictionaryHoldsPresentFieldsListsAndUnknownFields) {
  // Tag 58 appears twice, so field 11 gathers both values as [1, 2]; a single unknown value such
  // as field 6 is still a list. Enumerations appear as numbers here and as names in the
  // description.
  const auto reply = apEntries("08 01 10 07 1A 0B 0A 01 61 10 03 20 01 28 0F 30 05 58 01 58 02");
  const Value expected = Value::dictionary({
      {Value("result"), Value(1)},
      {Value("scanId"), Value(7)},
      {Value("entries"), Value::array({Value::dictionary({
                             {Value("ssid"), Value("a")},
                             {Value("signalStrengthBars"), Value(3)},
                             {Value("signalFrequencyMhz"), Value(1)},
                             {Value("scanEntryFlags"), Value(15)},
                             {Value("6"), Value::array({Value(5)})},
                         })})},
      {Value("11"), Value::array({Value(1), Value(2)})},
  });
  EXPECT_EQ(ZVProtoBuf::dictionary(*reply), expected);

  Builder<RequestConnectNew> connect;
  connect->set_ssid("home");
  connect->set_static_ip("\x01");
  connect->set_set_to_least_preferred_ap(true);
  const Value form = ZVProtoBuf::dictionary(connect.result());
  const Value* dictionary = &form;
  ASSERT_TRUE(dictionary->isDictionary());
  EXPECT_EQ(*dictionary->find("staticIp"), Value(platform::Bytes{1}));
  EXPECT_EQ(*dictionary->find("setToLeastPreferredAp"), Value(true));
  EXPECT_EQ(dictionary->find("password"), nullptr) << "an absent field adds no key";
}

TEST(ZVProtoBuf, PasswordsAreMaskedInEveryText) {
  Builder<RequestConnectNew> connect;
  connect->set_ssid("home");
  connect->set_password("hunter2");
  Builder<RequestConnectMFi> mfi;
  mfi->set_mfi_timeout_seconds(30);
  mfi->set_test_ssid("lab");
  mfi->set_test_password("hunter2");

  const auto connectRequest = connect.build();
  ASSERT_NE(connectRequest, nullptr);
  for (const google::protobuf::Message* message : {static_cast<const google::protobuf::Message*>(connectRequest.get()),
                                                   static_cast<const google::protobuf::Message*>(&mfi.result())}) {
    const std::string description = ZVProtoBuf::description(*message);
    EXPECT_EQ(description.find("hunter2"), std::string::npos) << description;
    EXPECT_NE(description.find(std::string(ZVProtoBuf::kSecretMask)), std::string::npos) << description;
    const std::string json = ZVProtoBuf::dictionary(*message).toJSON().value_or("unwritable");
    EXPECT_EQ(json.find("hunter2"), std::string::npos) << json;
  }
  // The mask has eight stars for a password of seven characters, so it does not follow the length.
  EXPECT_EQ(ZVProtoBuf::description(mfi.result()),
            "mfiTimeoutSeconds: 30\ntestSsid: lab\ntestPassword: ********\n");
}

TEST(ZVProtoBuf, EverySecretNamesAField) {
  for (std::string_view name : ZVProtoBuf::secretFieldNames()) {
    // The pool looks fields up by full name, so a secret must be listed together with its message.
    // Renaming a field in the proto without updating the list fails here rather than leaving the
    // password unmasked.
    const auto* field = google::protobuf::DescriptorPool::generated_pool()->FindFieldByName(std::string(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_TRUE(ZVProtoBuf::isSecretField(field));
  }
  EXPECT_FALSE(ZVProtoBuf::isSecretField(RequestConnectNew::descriptor()->FindFieldByName("ssid")));
}

TEST(ZVProtoBuf, EqualityFollowsPresenceValuesListsAndUnknownFields) {
  const auto a = ZVProtoBuf::safeParseFromData<ResponseGetApEntries>(bytes("08 01 10 07"));
  Builder<ResponseGetApEntries> built;
  built->set_result(EnumResultGenericResultSuccess);
  built->set_scan_id(7);
  // Touching the list without adding to it leaves it empty, which must compare equal to a list
  // never touched.
  built->mutable_entries();
  const auto b = built.build();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(ZVProtoBuf::isEqual(*a, *b));
  EXPECT_EQ(ZVProtoBuf::hash(*a), ZVProtoBuf::hash(*b));

  const struct {
    const char* left;
    const char* right;
    bool equal;
  } cases[] = {
      {"08 01", "08 01", true},
      {"08 01 10 05", "08 01 10 05", true},
      {"08 01 10 05", "08 01 10 06", false},
      {"08 01 10 05", "08 01", false},
      {"08 00", "", false},  // present at its default differs from absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    ResponseGeneric left;
    ResponseGeneric right;
    // parsePartial accepts messages without their required field, which the empty input needs. In
    // 10 05, field 2 is unknown to this type, yet its value counts in the comparison.
    ASSERT_TRUE(ZVProtoBuf::parsePartial(left, bytes(c.left)));
    ASSERT_TRUE(ZVProtoBuf::parsePartial(right, bytes(c.right)));
    EXPECT_EQ(ZVProtoBuf::isEqual(left, right), c.equal);
    // Equal messages must share a hash; unequal ones may collide, so nothing is asserted for them.
    if (c.equal) {
      EXPECT_EQ(ZVProtoBuf::hash(left), ZVProtoBuf::hash(right));
    }
  }

  ResponseConnect connect;
  ResponseConnectNew connectNew;
  ASSERT_TRUE(ZVProtoBuf::parsePartial(connect, bytes("08 01 10 02 18 1E")));
  ASSERT_TRUE(ZVProtoBuf::parsePartial(connectNew, bytes("08 01 10 02 18 1E")));
  EXPECT_FALSE(ZVProtoBuf::isEqual(connect, connectNew)) << "another type is never equal";
}

TEST(ZVProtoBuf, HashStartsAtSevenAndFoldsEachValueByThirtyOne) {
  // With no field present the seed is folded once: 7 * 31 = 217.
  EXPECT_EQ(ZVProtoBuf::hash(ResponseGeneric::default_instance()), 217u);
  for (int32_t result : {0, 1, 5}) {
    ResponseGeneric reply;
    reply.set_result(static_cast<EnumResultGeneric>(result));
    // A present result is folded in as (7 * 31 + result) * 31, so 5 gives 222 * 31 = 6882. Zero
    // gives 6727 rather than 217, which keeps present apart from absent.
    EXPECT_EQ(ZVProtoBuf::hash(reply), 6727u + 31u * static_cast<uint64_t>(result));
  }
  ResponseGeneric withUnknown;
  ASSERT_TRUE(ZVProtoBuf::parsePartial(withUnknown, bytes("10 01")));
  EXPECT_NE(ZVProtoBuf::hash(withUnknown), 217u);
}
