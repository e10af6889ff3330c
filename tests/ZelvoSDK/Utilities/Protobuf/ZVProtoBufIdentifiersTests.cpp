/*
 * Checks the id arithmetic and the status registration constants against the protobuf
 * enumerations. The first test walks each listed enumeration by its descriptor, so ids added to
 * one are covered without a change here, and pairs requests with replies in both directions. The
 * second compares the registrations with the expected query ids, including the one whose reply
 * does not follow the arithmetic.
 */
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/proto/enum_network_command.pb.h"
#include "ZelvoSDK/proto/enum_wireless_management_command.pb.h"
#include "ZelvoSDK/proto/vorp_enum_cmd_id.pb.h"
#include "ZelvoSDK/proto/vorp_enum_feature_id.pb.h"
#include "ZelvoSDK/proto/vorp_enum_query_id.pb.h"
#include "ZelvoSDK/proto/vorp_enum_setting_id.pb.h"

namespace {

// Applies the first rename whose text occurs in the name and ignores the rest. Without a match it
// appends a question mark, which no enum value name can contain, so the name comparison fails
// instead of passing on an unchanged name.
std::string renamed(std::string name, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames) {
    const size_t at = name.find(from);
    if (at != std::string::npos) return name.replace(at, from.size(), to);
  }
  return name + "?";
}

}  // namespace

// Every request id below 128 of each identifier enumeration has its reply at id + 128, named after
// it; and every id from 129 up answers a request.
TEST(ZVProtoBufIdentifiers, EveryRequestIdPairsWithItsReplyAt128More) {
  const struct {
    const google::protobuf::EnumDescriptor* type;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<int> unpaired;
  } cases[] = {
      {VORP_EnumCmdId_descriptor(), {{"IdRequest", "IdResponse"}}, {0}},
      {VORP_EnumSettingId_descriptor(), {{"IdRequest", "IdResponse"}}, {0}},
      {VORP_EnumQueryId_descriptor(), {{"IdRequestGet", "IdResponseGet"}, {"IdRegister", "IdNotify"}}, {0, 112}},
      {EnumNetworkCommand_descriptor(), {{"Command", "Command"}}, {}},
      {EnumWirelessManagementCommand_descriptor(), {{"Command", "Command"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type->name());
    // An empty unpaired list also marks the two management enumerations, whose replies add Rsp to
    // the request name. Giving one of them an unpaired id would switch it to the rename rule.
    const bool management = c.unpaired.empty();
    for (int i = 0; i < c.type->value_count(); ++i) {
      const auto* value = c.type->value(i);
      const int id = value->number();
      if (std::find(c.unpaired.begin(), c.unpaired.end(), id) != c.unpaired.end()) continue;
      if (id < 128) {
        // A request numbered 5 would need a value numbered 133. The existence test comes before
        // the exception for id 0, so that id still needs a value at 128.
        const auto* reply = c.type->FindValueByNumber(ZVProtoBufIdentifiers::responseIdForActionId(static_cast<uint8_t>(id)));
        ASSERT_NE(reply, nullptr) << value->name();
        if (management && id == 0) continue;  // 128 is the generic reply, not the ping's
        EXPECT_EQ(reply->name(), management ? value->name() + "Rsp" : renamed(value->name(), c.renames));
      } else if (!(management && id == 128)) {
        // The reverse direction: a reply numbered 133 needs a request numbered 5, whose name the
        // branch above checks.
        EXPECT_NE(c.type->FindValueByNumber(id - 128), nullptr) << value->name();
      }
    }
  }
}

TEST(ZVProtoBufIdentifiers, StatusRegistrationsAndTheirReplies) {
  EXPECT_EQ(ZVProtoBufIdentifiers::kCommandFeatureId, VORP_EnumFeatureIdVorpFidCommandHigh);
  EXPECT_EQ(ZVProtoBufIdentifiers::kSettingFeatureId, VORP_EnumFeatureIdVorpFidSettingHigh);
  EXPECT_EQ(ZVProtoBufIdentifiers::kQueryFeatureId, VORP_EnumFeatureIdVorpFidQueryHigh);

  const struct {
    ZVProtoBufStatusRegistration registration;
    VORP_EnumQueryId action, response, notification;
  } cases[] = {
      {ZVProtoBufIdentifiers::kPresetStatus, VORP_EnumQueryIdVorpQueryIdRequestGetPresetStatus,
       VORP_EnumQueryIdVorpQueryIdResponseGetPresetStatus, VORP_EnumQueryIdVorpQueryIdNotifyPresetStatus},
      {ZVProtoBufIdentifiers::kLiveStreamStatus, VORP_EnumQueryIdVorpQueryIdRequestGetLiveStreamStatus,
       VORP_EnumQueryIdVorpQueryIdResponseGetLiveStreamStatus, VORP_EnumQueryIdVorpQueryIdNotifyLiveStreamStatus},
      // Registers under the register action but is answered as the get action is.
      {ZVProtoBufIdentifiers::kOTAStatus, VORP_EnumQueryIdVorpQueryIdRegisterOtaStatus,
       VORP_EnumQueryIdVorpQueryIdResponseGetOtaStatus, VORP_EnumQueryIdVorpQueryIdNotifyOtaStatus},
      {ZVProtoBufIdentifiers::kMediaOffloadStatus, VORP_EnumQueryIdVorpQueryIdRequestGetQvtStatus,
       VORP_EnumQueryIdVorpQueryIdResponseGetQvtStatus, VORP_EnumQueryIdVorpQueryIdNotifyQvtStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(c.registration.featureId, 0xF5);
    EXPECT_EQ(c.registration.actionId, c.action);
    EXPECT_EQ(c.registration.responseId, c.response);
    EXPECT_EQ(c.registration.notificationId, c.notification);
  }
  EXPECT_EQ(ZVProtoBufIdentifiers::kOTAStatus.notificationId,
            ZVProtoBufIdentifiers::notificationIdForRegistrationId(ZVProtoBufIdentifiers::kOTAStatus.actionId));
  // By the first test, the register action plus 128 is the notification id. The reply has the id
  // of the get action's reply, so it must be stored and cannot be derived from actionId.
  EXPECT_NE(ZVProtoBufIdentifiers::kOTAStatus.responseId,
            ZVProtoBufIdentifiers::responseIdForActionId(ZVProtoBufIdentifiers::kOTAStatus.actionId));
}
