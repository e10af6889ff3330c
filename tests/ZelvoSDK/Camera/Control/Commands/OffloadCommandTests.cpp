// The media offload state dictionary and its names, the offload status query, and the mobile
// offload state on both transports.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadGetStateCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"
#include "ZelvoSDK/proto/vorp_response_get_mobile_offload_state.pb.h"

using platform::Bytes;
using platform::Value;

namespace cmdtest {
namespace {

using Setter = void (*)(VORP_NotifyQVTStatus&, int);

// Adapts a typed enum setter to the plain `Setter` signature, so that setters for different enum
// types can share one column of the table below. The cast does no range check of its own, which
// lets a row feed in a number without naming an enumerator.
template <class E, void (VORP_NotifyQVTStatus::*Set)(E)>
void set(VORP_NotifyQVTStatus& status, int value) {
  (status.*Set)(static_cast<E>(value));
}

// Each row sets a single field of a fresh message, converts it, and expects either exactly one
// dictionary entry or none. For example, device manager state 127 must come out as 5 under its
// key, while 9 must leave the dictionary empty.
TEST(ZVMediaOffloadStateTest, CameraValuesMapAsTheTableSays) {
  struct Case {
    const char* field;
    Setter setter;
    int camera;
    std::string_view key;
    // `nullopt` means that the camera value has no SDK counterpart: the key must be left out
    // altogether, not stored with a null or a raw number.
    std::optional<uint64_t> sdk;
  };
  // Naming both template arguments selects one instantiation, so `auto` deduces an ordinary
  // function pointer that fits `Case::setter`.
  const auto dmState = set<VORP_EnumDeviceMgrState, &VORP_NotifyQVTStatus::set_device_mgr_state>;
  const auto dmErr = set<VORP_EnumDeviceMgrErr, &VORP_NotifyQVTStatus::set_device_mgr_err>;
  const auto womState = set<VORP_EnumWOMState, &VORP_NotifyQVTStatus::set_wom_state>;
  const auto womCat = set<VORP_EnumWOMCat, &VORP_NotifyQVTStatus::set_wom_cat>;
  const auto womSub = set<VORP_EnumWOMSub, &VORP_NotifyQVTStatus::set_wom_sub>;
  const auto womErr = set<VORP_EnumWOMErr, &VORP_NotifyQVTStatus::set_wom_err>;
  const auto hubState = set<VORP_EnumQVTAState, &VORP_NotifyQVTStatus::set_qvta_state>;
  const auto hubCat = set<VORP_EnumQVTACat, &VORP_NotifyQVTStatus::set_qvta_cat>;
  const auto auth = set<VORP_EnumAuthState, &VORP_NotifyQVTStatus::set_qvt_auth_state>;
  // Camera value 127 has no common translation: it becomes 5, 17, 0, 9 or stays 127 depending on
  // the field, and for authorization it is dropped. The rows just past a range matter too. Camera
  // offload manager state 17 must vanish, because SDK value 17 is already the result of camera
  // 127; hub state 9 is the same case.
  const Case cases[] = {
      {"device manager state", dmState, 4, ZVMediaOffloadDeviceManagerStateKey, 4},
      {"device manager state", dmState, 127, ZVMediaOffloadDeviceManagerStateKey, 5},
      {"device manager state", dmState, 9, ZVMediaOffloadDeviceManagerStateKey, std::nullopt},
      {"device manager error", dmErr, 0, ZVMediaOffloadDeviceManagerErrorKey, 0},
      {"device manager error", dmErr, 127, ZVMediaOffloadDeviceManagerErrorKey, 5},
      {"offload manager state", womState, 16, ZVMediaOffloadWirelessOffloadManagerStateKey, 16},
      {"offload manager state", womState, 127, ZVMediaOffloadWirelessOffloadManagerStateKey, 17},
      {"offload manager state", womState, 17, ZVMediaOffloadWirelessOffloadManagerStateKey, std::nullopt},
      {"offload manager category", womCat, 127, ZVMediaOffloadWirelessOffloadManagerCategoryKey, 0},
      {"offload manager category", womCat, 0, ZVMediaOffloadWirelessOffloadManagerCategoryKey, std::nullopt},
      {"offload manager category", womCat, 3, ZVMediaOffloadWirelessOffloadManagerCategoryKey, std::nullopt},
      {"offload manager subcategory", womSub, 127, ZVMediaOffloadWirelessOffloadManagerSubcategoryKey, 0},
      {"offload manager subcategory", womSub, 1, ZVMediaOffloadWirelessOffloadManagerSubcategoryKey, std::nullopt},
      {"offload manager error", womErr, 16, ZVMediaOffloadWirelessOffloadManagerErrorKey, 16},
      {"offload manager error", womErr, 127, ZVMediaOffloadWirelessOffloadManagerErrorKey, 127},
      {"offload manager error", womErr, 17, ZVMediaOffloadWirelessOffloadManagerErrorKey, std::nullopt},
      {"hub state", hubState, 8, ZVMediaOffloadCameraHubStateKey, 8},
      {"hub state", hubState, 127, ZVMediaOffloadCameraHubStateKey, 9},
      {"hub state", hubState, 9, ZVMediaOffloadCameraHubStateKey, std::nullopt},
      {"hub category", hubCat, 127, ZVMediaOffloadCameraHubCategoryKey, 5},
      {"authorization", auth, 6, ZVMediaOffloadAuthorizationStateKey, 6},
      {"authorization", auth, 127, ZVMediaOffloadAuthorizationStateKey, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.camera));
    // The message has to be new for every row. A field left over from the previous row would add a
    // second entry and break the size checks.
    VORP_NotifyQVTStatus status;
    c.setter(status, c.camera);
    const Value state = ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(&status);
    ASSERT_TRUE(state.isDictionary());
    if (c.sdk) {
      // Exactly one entry also proves that the fields left unset add nothing to the dictionary.
      ASSERT_EQ(state.size(), 1u);
      ASSERT_TRUE(state.find(c.key));
      EXPECT_EQ(*state.find(c.key), Value(*c.sdk));
    } else {
      // For a dropped value the size alone is checked; the row's key is there only to fill the
      // column.
      EXPECT_EQ(state.size(), 0u);
    }
  }
}

// Presence decides whether a flag appears, not its value. The message that holds only the busy
// flag converts to an empty dictionary, and that flag stays set during the second conversion.
TEST(ZVMediaOffloadStateTest, FlagsAreBooleansAndTheBusyFlagIsNotCarriedOver) {
  VORP_NotifyQVTStatus status;
  status.set_qvt_busy(true);
  EXPECT_EQ(ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(&status), Value(platform::Dictionary()));
  status.set_qvt_active(true);
  // Explicitly setting false differs from leaving the field unset: the entry must exist and hold
  // false.
  status.set_qvt_feature_enable(false);
  const Value state = ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(&status);
  EXPECT_EQ(*state.find(ZVMediaOffloadDeviceManagerActiveKey), Value(true));
  EXPECT_EQ(*state.find(ZVMediaOffloadDeviceManagerEnabledKey), Value(false));
  // A null message gives a null value, which callers can tell apart from the empty dictionary of a
  // message with nothing to report.
  EXPECT_TRUE(ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(nullptr).isNull());
}

// The numbers passed to the name functions are SDK values, after the mapping tested above. Device
// manager state 5 is therefore the name for camera value 127, and offload manager state 17
// likewise.
TEST(ZVMediaOffloadStateTest, NamesAndDescription) {
  EXPECT_EQ(NSStringFromZVMediaOffloadDeviceManagerState(5), "ZVMediaOffloadDeviceManagerStateCSIError");
  EXPECT_EQ(NSStringFromZVMediaOffloadDeviceManagerCategory(3), "ZVMediaOffloadDeviceManagerCategory3");
  EXPECT_EQ(NSStringFromZVMediaOffloadWirelessOffloadManagerState(17),
            "ZVMediaOffloadWirelessOffloadManagerStateCsiErr");
  EXPECT_EQ(NSStringFromZVMediaOffloadWirelessOffloadManagerCategory(0),
            "ZVMediaOffloadWirelessOffloadManagerCategoryCSIError");
  // The expected name has no "Error" before "CannotSubscribe", unlike the name for 127 below. The
  // strings are compared exactly, so making the spelling uniform would fail here.
  EXPECT_EQ(NSStringFromZVMediaOffloadWirelessOffloadManagerError(5),
            "ZVMediaOffloadWirelessOffloadManagerCannotSubscribe");
  EXPECT_EQ(NSStringFromZVMediaOffloadWirelessOffloadManagerError(127),
            "ZVMediaOffloadWirelessOffloadManagerErrorCSIError");
  EXPECT_EQ(NSStringFromZVMediaOffloadCameraHubState(2), "ZVMediaOffloadCameraHubStateInternetConnected");
  EXPECT_EQ(NSStringFromZVMediaOffloadAuthorizationState(6), "ZVMediaOffloadAuthorizationStateErrorAuthFailed");
  // Numbers without a name yield an empty result instead of a placeholder string. Error 17 is a
  // gap between two accepted values, 16 and 127.
  EXPECT_FALSE(NSStringFromZVMediaOffloadWirelessOffloadManagerError(17));
  EXPECT_FALSE(NSStringFromZVMediaOffloadCameraHubError(6));
  EXPECT_FALSE(NSStringFromZVMediaOffloadAuthorizationState(7));

  // Only two fields are set, so the description shows both styles: a flag prints as 1, a state
  // prints its name, and absent entries still appear as "(null)".
  VORP_NotifyQVTStatus status;
  status.set_qvt_feature_enable(true);
  status.set_wom_state(VORP_EnumWOMStateVorpWomStateOffloadingQvt);
  const std::string text =
      ZVMediaOffloadState::description(ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(&status));
  EXPECT_NE(text.find(", enabled: 1, active: (null), deviceManagerState: (null),"), std::string::npos) << text;
  EXPECT_NE(text.find("wirelessOffloadManagerState: ZVMediaOffloadWirelessOffloadManagerStateOffloadingQvt,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(", authorizationState: (null)>"), std::string::npos) << text;
}

// `a` and `b` differ only in the wake-up reason and must be equal; `c` differs from `b` only in
// the last flag, paused, and must not equal `a`.
TEST(ZVMobileOffloadStatusTest, EqualityIgnoresTheWakeUpReason) {
  const auto a = ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(
      true, false, true, true, false, false, ZVCameraWakeUpReason::cameraWakeUpReasonWithValue(1, 2, 3, 4, 5));
  const auto b =
      ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(true, false, true, true, false, false, nullptr);
  const auto c =
      ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(true, false, true, true, false, true, nullptr);
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(*a == *c);
  // The reason is left out of equality but still has to show in the description, after the six
  // flags in argument order.
  EXPECT_NE(a->description().find("Offload Ready: 1 / New Media: 0 / Battery OK: 1 / Storage OK: 1 / Busy: 0 / "
                                  "Paused: 0 / wake-up reason: <ZVCameraWakeUpReason: "),
            std::string::npos)
      << a->description();
}

// Builds a query answer from the request: the first byte is echoed, the second gets its top bit
// set, and the serialized message follows. A request of F5 78 is thus answered with F5 F8 and the
// body. The request must hold at least two bytes.
Bytes queryReply(const Bytes& written, const google::protobuf::Message& message) {
  Bytes reply{written[0], static_cast<uint8_t>(written[1] | 0x80)};
  const Bytes bytes = ZVProtoBuf::data(message);
  reply.insert(reply.end(), bytes.begin(), bytes.end());
  return reply;
}

class OffloadCommandTest : public CommandTest {
 protected:
  // Runs the command over BLE and waits for its completion before returning the last response.
  // Each call takes a new recorder, so a second run cannot pick up the answer of the first.
  ZVCommandResponsePtr run(ZVCommand& command) {
    auto& done = newRecorder();
    command.executeWithBLECommandSender(ble, done.block());
    waitFor(done);
    return done.last();
  }
};

TEST_F(OffloadCommandTest, TheStatusQueryAnswersTheStateDictionary) {
  VORP_NotifyQVTStatus status;
  status.set_qvt_active(true);
  status.set_qvta_state(VORP_EnumQVTAStateVorpQvtaStateCsiErr);
  // The lambda holds `status` by reference, so the message must outlive the run that uses it.
  bleReplies = [&](const Bytes& written) { return queryReply(written, status); };
  ZVMediaOffloadGetStatusCommand command;
  auto response = run(command);
  EXPECT_FALSE(response->error());
  EXPECT_EQ(response->data(), ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(&status));
  // The comparison above relies on the converter for its expected value; this one pins a literal,
  // so an error shared by both sides would still show.
  EXPECT_EQ(*response->data().find(ZVMediaOffloadCameraHubStateKey), Value(uint64_t{9}));

  // A reply with an empty body is a valid message with no fields set, so the result is an empty
  // dictionary and not an error.
  bleReplies = [](const Bytes& written) { return queryReply(written, VORP_NotifyQVTStatus()); };
  response = run(command);
  EXPECT_FALSE(response->error());
  EXPECT_EQ(response->data(), Value(platform::Dictionary()));

  // The header is well formed and only the body is broken: 0x0A opens a length-delimited field 1
  // and 0x09 announces nine bytes, but none follow, so protobuf parsing fails.
  bleReplies = [](const Bytes& written) {
    return Bytes{written[0], static_cast<uint8_t>(written[1] | 0x80), 0x0A, 0x09};
  };
  response = run(command);
  ASSERT_TRUE(response->error());
  EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_EQ(zvtest::developerMessage(response->error()), "Error parsing response");
}

// Fills the same fields for success and refusal, so that only `result` decides the outcome. The
// three boot counts differ from one another, which exposes a mix-up between them.
VORP_ResponseGetMobileOffloadState offloadState(EnumResultGeneric result) {
  VORP_ResponseGetMobileOffloadState state;
  state.set_result(result);
  state.set_mobile_offload_state(true);
  state.set_new_media_available(true);
  state.set_battery_ok(false);
  state.set_sd_card_ok(true);
  state.set_camera_busy(false);
  state.set_hrb_paused(true);
  state.set_cnt_this_boot_bt(3);
  state.set_cnt_this_boot_rc(5);
  state.set_cnt_this_boot_ap(4);
  state.set_camera_wakeup_reason(static_cast<VORP_EnumCameraWakeupReason>(2));
  state.set_hrb_activity(VORP_EnumSystemNotifyEventVorpActivityHrbStop);
  return state;
}

TEST_F(OffloadCommandTest, TheMobileOffloadStateOverBLE) {
  const auto reply = offloadState(EnumResultGenericResultSuccess);
  bleReplies = [&](const Bytes& written) { return queryReply(written, reply); };
  ZVMobileOffloadGetStateCommand command;
  auto response = run(command);
  ASSERT_FALSE(response->error()) << response->description();
  // The whole request is two bytes with no payload. This is checked before the second run, while
  // one write is expected.
  EXPECT_EQ(writtenTo(ZVBLECommandSender::queryUUID()), std::vector<Bytes>{(Bytes{0xF5, 0x78})});
  const auto status = response->data().objectAs<ZVMobileOffloadStatus>();
  ASSERT_TRUE(status);
  // Equality ignores the wake-up reason, so null can stand in its place here; the reason gets its
  // own check below.
  EXPECT_EQ(*status, ZVMobileOffloadStatus(true, true, false, true, false, true, nullptr));
  ASSERT_TRUE(status->wakeUpReason());
  // The arguments run reason, activity, then the bt, ap and rc counts, which is not the order in
  // which `offloadState` sets them: ap is 4 and rc is 5.
  EXPECT_EQ(*status->wakeUpReason(), ZVCameraWakeUpReason(2, 3, 3, 4, 5));

  // This reply parses correctly but carries a failing result. The command must report an error and
  // keep the serialized message in its user info, so the caller can still inspect what the camera
  // sent.
  const auto refused = offloadState(EnumResultGenericResultIllFormed);
  bleReplies = [&](const Bytes& written) { return queryReply(written, refused); };
  response = run(command);
  ASSERT_TRUE(response->error());
  EXPECT_EQ(response->error()->domain(), ZVSDKErrorDomain);
  const Value* kept = response->error()->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, Value(ZVProtoBuf::data(refused)));
}

// The JSON leaves out any paused or storage entry, and both flags are expected to be false. New
// media arrives as the number 1 and must still read as true.
TEST_F(OffloadCommandTest, TheMobileOffloadStateOverHTTP) {
  const Value json = Value::dictionary({{Value("wakeup_reason"), Value(2)},
                                        {Value("hrb_activity"), Value(1)},
                                        {Value("cnt_this_boot_bt"), Value(3)},
                                        {Value("cnt_this_boot_ap"), Value(4)},
                                        {Value("cnt_this_boot_rc"), Value(5)},
                                        {Value("mobile_offload_state"), Value(true)},
                                        {Value("new_media"), Value(1)},
                                        {Value("battery_ok"), Value(true)},
                                        {Value("camera_busy"), Value(true)}});
  client->setResponder([&](const platform::URLRequest&, bool) { return ScriptedReply{json}; });
  auto& done = newRecorder();
  ZVMobileOffloadGetStateCommand().executeWithZVControlCommandSender(control, done.block());
  // There is no wait on this transport: the response is expected to be recorded by the time the
  // call returns.
  ASSERT_FALSE(done.last()->error());
  const auto status = done.last()->data().objectAs<ZVMobileOffloadStatus>();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ZVMobileOffloadStatus(true, true, true, false, true, false, nullptr));
  EXPECT_FALSE(status->isPaused());
  EXPECT_EQ(*status->wakeUpReason(), ZVCameraWakeUpReason(2, 1, 3, 4, 5));

  // An array is valid JSON but not the dictionary the command needs. The outcome is an invalid
  // data error whose developer message quotes the received value.
  const Value array = Value::array({Value(1)});
  client->setResponder([&](const platform::URLRequest&, bool) { return ScriptedReply{array}; });
  auto& invalid = newRecorder();
  ZVMobileOffloadGetStateCommand().executeWithZVControlCommandSender(control, invalid.block());
  ASSERT_TRUE(invalid.last()->error());
  EXPECT_TRUE(invalid.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_EQ(zvtest::developerMessage(invalid.last()->error()), "invalid response data - " + array.description());
}

}  // namespace
}  // namespace cmdtest
