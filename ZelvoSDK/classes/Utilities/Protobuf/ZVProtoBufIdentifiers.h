#pragma once
// The ids under which the camera's protobuf requests travel over BLE (feature id, action id) and
// the ids of the answers they draw. Constants only.
//
// Pairing rule: for the command, setting and query features (0xF1, 0xF3, 0xF5) and the two
// management features (0x02, 0x03) a reply id is its request's action id plus 128, and a status
// notification id is its registration id plus 128. The one registration that departs from it is
// the over-the-air update status: it registers under query action 119 (the register action), is
// answered under 246 (the reply of the get action 118) and notifies under 247 (119 plus 128).

#include <cstdint>

// One status registration: the query that registers (or unregisters) a client, the id its reply
// comes under, and the id of the notifications that follow.
struct ZVProtoBufStatusRegistration {
  uint8_t featureId;
  uint8_t actionId;
  uint8_t responseId;
  uint8_t notificationId;
};

struct ZVProtoBufIdentifiers {
  static constexpr uint8_t kNetworkManagementFeatureId = 0x02;
  static constexpr uint8_t kWirelessManagementFeatureId = 0x03;
  static constexpr uint8_t kCommandFeatureId = 0xF1;
  static constexpr uint8_t kSettingFeatureId = 0xF3;
  static constexpr uint8_t kQueryFeatureId = 0xF5;

  // For action and registration ids below 128.
  static constexpr uint8_t responseIdForActionId(uint8_t actionId) { return static_cast<uint8_t>(actionId | 0x80); }
  static constexpr uint8_t notificationIdForRegistrationId(uint8_t registrationId) {
    return static_cast<uint8_t>(registrationId | 0x80);
  }

  static constexpr ZVProtoBufStatusRegistration kPresetStatus{kQueryFeatureId, 114, 242, 243};
  static constexpr ZVProtoBufStatusRegistration kLiveStreamStatus{kQueryFeatureId, 116, 244, 245};
  static constexpr ZVProtoBufStatusRegistration kOTAStatus{kQueryFeatureId, 119, 246, 247};
  static constexpr ZVProtoBufStatusRegistration kMediaOffloadStatus{kQueryFeatureId, 126, 254, 255};
};
