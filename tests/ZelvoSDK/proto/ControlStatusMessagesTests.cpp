// The control-and-status messages on the wire: what they write, what the camera's bytes parse to,
// their defaults, and the numbers each enumeration admits.

#include <gtest/gtest.h>

#include <functional>

#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/proto/ZVProtoBufNames.h"
#include "ZelvoSDK/proto/vorp_notify_live_stream_status.pb.h"
#include "ZelvoSDK/proto/vorp_notify_preset_status.pb.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"
#include "ZelvoSDK/proto/vorp_request_create_custom_preset.pb.h"
#include "ZelvoSDK/proto/vorp_request_get_qvtstatus.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_auth_code.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_band_select.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_live_stream_mode.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_otaupdate.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_preset.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_system_notify_event.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_zipflow_speed_ramp.pb.h"
#include "tests/ZelvoSDK/proto/ProtoTestSupport.h"

using prototest::bytes;
using prototest::EncodeCase;
using prototest::EnumCase;
using prototest::hex;
using prototest::ParseCase;

// Each row names a message type, gives its content in protobuf text format and lists the expected
// bytes. A field that was set is written even when it holds 0, false or an empty string, which is
// why "08 00" and "0A 00" appear, while an unset field writes nothing. A closing false marks a
// message whose required field is missing: a shutter request without a shutter is one, and the
// parse table below refuses the same empty input.
TEST(ControlStatusMessages, EncodeInFieldOrderWithPresentDefaults) {
  // A tag is the field number times 8 plus the wire type, so 08 is field 1 as a varint and 3A is
  // field 7 with a length. Field 16 gives 128, which needs two bytes: 80 01. Varints hold 7 bits a
  // byte, low bits first: E9 07 is 105 + 7 * 128 = 1001. Negative numbers are widened to 64 bits
  // and take ten bytes, whereas the unsigned 4294967295 takes five. Lists repeat the tag for each
  // element, as in 08 01 08 02. The CSI request has its string in field 2 and its integer in field
  // 3; the CSI response has them the other way round.
  const EncodeCase cases[] = {
      {"VORP_RequestSetShutter", "shutter: VORP_EnumShutterVorpShutterOn", "08 01"},
      {"VORP_RequestSetShutter", "shutter: VORP_EnumShutterVorpShutterOff", "08 00"},
      {"VORP_RequestSetShutter", "", "", false},
      {"VORP_RequestReleaseNetwork", "", ""},
      {"VORP_RequestSetZipflowSpeedRamp", "zipflow_speed_ramp: VORP_EnumZipflowSpeedRampVorpZipflowSpeedRamp1X", "08 0B"},
      {"VORP_RequestSetZipflowSpeedRamp", "zipflow_speed_ramp: VORP_EnumZipflowSpeedRampVorpZipflowSpeedRamp12X", "08 0C"},
      {"VORP_RequestSetZipflowSpeedRampActive", "active: false", "08 00"},
      {"VORP_RequestSetZipflowSpeed1X", "on: true", "08 01"},
      {"VORP_RequestSetZipflowSpeed1X", "", "", false},
      {"VORP_RequestShortcutsReset", "", ""},
      {"VORP_PresetSetting", "id: 5 value: 2 is_caption: true", "08 05 10 02 18 01"},
      {"VORP_PresetSetting", "value: -2", "10 FE FF FF FF FF FF FF FF FF 01"},
      {"VORP_Preset",
       "id: 1 mode: VORP_EnumFlatModeVorpFlatModeUnknown icon: VORP_EnumPresetIconVorpPresetIconOrbex "
       "setting_array { id: 5 value: 2 } setting_array { } is_modified: true",
       "08 01 10 FF FF FF FF FF FF FF FF FF 01 30 EA 07 3A 04 08 05 10 02 3A 00 40 01"},
      {"VORP_PresetGroup", "id: VORP_EnumPresetGroupVorpPresetGroupIdPhoto preset_array { id: 3 } can_add_preset: false",
       "08 E9 07 12 02 08 03 18 00"},
      {"VORP_NotifyPresetStatus", "preset_group_array { id: VORP_EnumPresetGroupVorpPresetGroupIdPhoto }", "0A 03 08 E9 07"},
      {"VORP_RequestSetPresetRemove", "preset_id: 3", "08 03"},
      {"VORP_RequestSetPresetRemove", "preset_id: 4294967295", "08 FF FF FF FF 0F"},
      {"VORP_RequestSetPresetFactoryReset", "", ""},
      {"VORP_RequestSetPresetOrder", "preset_id: 3 preset_order: 0", "08 03 10 00"},
      {"VORP_RequestSetPresetCreate",
       "group_id: 1001 mode: VORP_EnumFlatModeVorpFlatModeVideo icon: VORP_EnumPresetIconVorpPresetIconVideo "
       "title_id: VORP_EnumPresetTitleVorpPresetTitleCustom",
       "08 E9 07 10 0C 18 00 20 12"},
      {"VORP_RequestCreateCustomPreset", "group_id: VORP_EnumPresetGroupVorpPresetGroupIdVideo", "08 E8 07"},
      {"VORP_RequestCreateCustomPreset", "", ""},
      {"VORP_ResponseCreateCustomPreset", "preset_id: -7", "08 F9 FF FF FF FF FF FF FF FF 01"},
      {"VORP_RequestGetPresetStatus",
       "register_preset_status: [VORP_EnumRegisterPresetStatusVorpRegisterPresetStatusPreset, "
       "VORP_EnumRegisterPresetStatusVorpRegisterPresetStatusPresetGroupArray]",
       "08 01 08 02"},
      {"VORP_RequestGetPresetStatus",
       "unregister_preset_status: [VORP_EnumRegisterPresetStatusVorpRegisterPresetStatusPreset, "
       "VORP_EnumRegisterPresetStatusVorpRegisterPresetStatusPresetGroupArray]",
       "10 01 10 02"},
      {"VORP_RequestGetOTAStatus",
       "register_ota_status: [VORP_EnumRegisterOTAStatusVorpRegisterOtaStatusState, "
       "VORP_EnumRegisterOTAStatusVorpRegisterOtaStatusPercentage]",
       "08 01 08 02"},
      {"VORP_RequestGetOTAStatus", "", ""},
      {"VORP_RequestSetOTAUpdate", "ota_cmd: VORP_EnumOTACmdVorpOtaCancel", "08 02"},
      {"VORP_RequestSetOTAUpdate", "ota_cmd: VORP_EnumOTACmdVorpOtaStartForced", "08 06"},
      {"VORP_RequestSetOTAUpdate", "", ""},
      {"VORP_RequestSetBandSelect", "band_select: VORP_EnumBandSelectVorpBandSelect24Ghz", "08 00"},
      {"VORP_RequestSetBandSelect", "", "", false},
      {"VORP_RequestSetLiveStreamMode",
       "url: 'x' encode: true window_size: VORP_EnumWindowSizeVorpWindowSize720 cert: 'ab'",
       "0A 01 78 10 01 18 07 32 02 61 62"},
      {"VORP_RequestSetLiveStreamMode", "", ""},
      {"VORP_RequestGetLiveStreamStatus",
       "register_live_stream_status: [VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusStatus, "
       "VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusError, "
       "VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusBitrate]",
       "08 01 08 02 08 04"},
      {"VORP_NotifyLiveStreamStatus", "live_stream_bitrate: -1", "20 FF FF FF FF FF FF FF FF FF 01"},
      {"VORP_ResponseGetSystemBeacon", "hrb_beacon_uuid: 'A' hrb_beacon_uuid_major: 5", "0A 01 41 10 05"},
      {"VORP_ResponseGetSystemBeacon", "hrb_beacon_uuid: '' hrb_beacon_uuid_major: -1",
       "0A 00 10 FF FF FF FF FF FF FF FF FF 01"},
      {"VORP_ResponseGetSystemBeacon", "hrb_beacon_uuid_major: 5", "10 05", false},
      {"VORP_RequestGetQVTStatus",
       "register_qvt_status: [VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusDevMgr, "
       "VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusWom, VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusQvta, "
       "VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusFeattureEnabled, VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusActive, "
       "VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusAssociated, VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusAuthorized]",
       "08 01 08 02 08 03 08 04 08 05 08 06 08 07"},
      {"VORP_RequestSetQVTSetupMode", "", ""},
      {"VORP_RequestGetQVTSticky", "", ""},
      {"VORP_RequestClearNewMediaFlag", "", ""},
      {"VORP_ResponseGetQVTSticky", "qvt_sticky: 1 result: EnumResultGenericResultSuccess", "08 01 10 01"},
      {"VORP_RequestSetQVTEnable", "qvt_enable: false", "08 00"},
      {"VORP_RequestSetQVTEnable", "", "", false},
      {"VORP_RequestSetQVTServer", "qvt_server: VORP_EnumQVTServerVorpQvtServerQa", "08 02"},
      {"VORP_RequestSetQVTLogging", "", ""},
      {"VORP_RequestSetQVTLogging", "qvt_logging: -1", "08 FF FF FF FF FF FF FF FF FF 01"},
      {"VORP_RequestSetQVTOffloadState", "offload_state: VORP_EnumOffloadStateVorpOffloadStateSuspended", "08 02"},
      {"VORP_NotifyQVTStatus", "qvta_state: VORP_EnumQVTAStateVorpQvtaStateUploading qvt_active: true qvt_busy: true",
       "48 05 68 01 80 01 01"},
      {"VORP_RequestSetCSIValue", "csi_key: 5 csi_int: 3", "08 05 18 03"},
      {"VORP_RequestSetCSIValue", "csi_key: 5 csi_string: 'ab' csi_int: 3", "08 05 12 02 61 62 18 03"},
      {"VORP_RequestSetCSIValue", "csi_int: 3", "18 03", false},
      {"VORP_ResponseGetCSIValue", "result: EnumResultGenericResultSuccess csi_int: 3 csi_string: 'ab'",
       "08 01 10 03 1A 02 61 62"},
      {"VORP_RequestGetCSIValue", "csi_key: 0", "08 00"},
      {"VORP_RequestGetCSIValue", "csi_key: -1", "08 FF FF FF FF FF FF FF FF FF 01"},
      {"VORP_RequestSetAuthCode", "auth_code: ''", "0A 00"},
      {"VORP_RequestSetAuthCode", "auth_code: 'caf\\303\\251'", "0A 05 63 61 66 C3 A9"},
      {"VORP_RequestSetAuthCode", "", "", false},
      {"VORP_ResponseGetAssociationState",
       "association_state: VORP_EnumAssociationStateVorpAssociationStateAssociatedAnotherUser "
       "result: EnumResultGenericResultSuccess",
       "08 02 10 01"},
      {"VORP_RequestSetClientInfo", "developer_prog_accessory: true", "08 01"},
      {"VORP_RequestSetClientInfo", "developer_prog_accessory: false", "08 00"},
      {"VORP_RequestSetClientInfo", "", ""},
      {"VORP_RequestGetMobileOffloadState", "", ""},
      {"VORP_RequestGetClientId", "", ""},
      {"VORP_ResponseGetClientId", "client_id: 'abc' result: EnumResultGenericResultSuccess", "0A 03 61 62 63 10 01"},
      {"VORP_ResponseGetClientId", "client_id: 'abc'", "0A 03 61 62 63", false},
      {"VORP_RequestGetAssociationState", "zelvo_user_id: 'u'", "0A 01 75"},
      {"VORP_RequestSetAssociationState",
       "zelvo_user_id: 'u' association_state: VORP_EnumAssociationStateVorpAssociationStateAssociated", "0A 01 75 10 01"},
      {"VORP_RequestSetAssociationState", "", ""},
      {"VORP_NotifyAuthState", "", "", false},
      {"VORP_RequestSetSystemNotifyEvent", "notify_event: VORP_EnumSystemNotifyEventVorpActivityHrbStop", "08 03"},
      {"VORP_RequestSetSystemNotifyEvent", "notify_event: VORP_EnumSystemNotifyEventVorpActivityUnknown", "08 00"},
      {"VORP_RequestSetSystemEnableBeacon", "enable: true", "08 01"},
      {"VORP_RequestSetSystemEnableBeacon", "", "", false},
      {"VORP_RequestGetSystemBeacon", "", ""},
  };
  for (const auto& c : cases) prototest::expectEncodes(c);
}

// Rows hold the type, the input bytes, and the expected content in text format, or nullopt where
// parsing must fail. A further byte string is given where writing the message again differs from
// the input: known fields come out in field order, with unknown ones after them, so 18 01 08 05
// returns as 08 05 18 01. An enumeration number that isn't defined is moved to the unknown fields
// and its field stays absent; if that field is required, the whole message is refused, as with
// shutter 5.
TEST(ControlStatusMessages, ParseRepliesNotificationsAndRequests) {
  // Duplicates: of two defined icons the last wins, but in 10 28 10 0B the undefined 11 goes to
  // the unknown fields and error 40 stays. A wrong wire type also makes a field unknown, as when
  // bytes arrive for the integer csi_int. A length of 5 with three bytes left fails. Plain numbers
  // have no range test, so a percentage of 150 or -1 is kept, and a bool sent as 5 reads as true
  // and is written as 1. In the packed 2A 03 04 09 0C, the 4 and 12 are kept and 9 becomes
  // unknown.
  const ParseCase cases[] = {
      {"VORP_RequestSetShutter", "08 05", std::nullopt},
      {"VORP_RequestSetShutter", "08 01 10 07", "shutter: VORP_EnumShutterVorpShutterOn 2: 7"},
      {"VORP_RequestSetShutter", "", std::nullopt},
      {"VORP_RequestReleaseNetwork", "", ""},
      {"VORP_RequestSetZipflowSpeedRamp", "08 01", std::nullopt},
      {"VORP_PresetSetting", "18 01 08 05", "id: 5 is_caption: true", "08 05 18 01"},
      {"VORP_PresetSetting", "12 01 07 08 01", "id: 1 2: \"\\007\"", "08 01 12 01 07"},
      {"VORP_RequestSetPresetEditCancel", "08 05", "1: 5"},
      {"VORP_RequestSetPresetCreate", "10 10", "2: 16"},
      {"VORP_RequestSetPresetCreate", "08 63", "group_id: 99"},
      {"VORP_RequestCreateCustomPreset", "08 E7 07", "1: 999"},
      {"VORP_ResponseCreateCustomPreset", "08 07 10 01", "preset_id: 7 result: EnumResultGenericResultSuccess"},
      {"VORP_ResponseCreateCustomPreset", "10 01", "result: EnumResultGenericResultSuccess"},
      {"VORP_ResponseCreateCustomPreset", "10 09", "2: 9"},
      {"VORP_Preset", "10 00 10 0E 30 22 30 E7 07", "2: 0 2: 14 6: 34 6: 999"},
      {"VORP_Preset", "30 E8 07 30 EA 07", "icon: VORP_EnumPresetIconVorpPresetIconOrbex", "30 EA 07"},
      {"VORP_PresetGroup", "08 E7 07 08 EF 07", "1: 999 1: 1007"},
      {"VORP_NotifyPresetStatus", "", ""},
      {"VORP_NotifyPresetStatus", "0A 00", "preset_group_array { }"},
      {"VORP_NotifyPresetStatus", "0A 03 08 E9 07 0A 03 08 E9 07",
       "preset_group_array { id: VORP_EnumPresetGroupVorpPresetGroupIdPhoto } "
       "preset_group_array { id: VORP_EnumPresetGroupVorpPresetGroupIdPhoto }"},
      {"VORP_NotifyPresetStatus", "0A 03 08 E7 07", "preset_group_array { 1: 999 }"},
      {"VORP_NotifyPresetStatus", "0A 05 08 E9 07", std::nullopt},
      {"VORP_NotifyPresetStatus", "08 01 0A 00", "preset_group_array { } 1: 1", "0A 00 08 01"},
      {"VORP_NotifyPresetStatus", "0A 0A 12 08 3A 02 08 05 3A 02 10 07",
       "preset_group_array { preset_array { setting_array { id: 5 } setting_array { value: 7 } } }"},
      {"VORP_RequestGetPresetStatus", "08 03", "1: 3"},
      {"VORP_NotifyOTAStatus", "08 01 10 32",
       "ota_state: VORP_EnumOTAStateVorpOtaStateDownloading ota_percentage: 50"},
      {"VORP_NotifyOTAStatus", "08 0B 18 0D", "1: 11 3: 13"},
      {"VORP_NotifyOTAStatus", "10 96 01", "ota_percentage: 150"},
      {"VORP_NotifyOTAStatus", "10 FF FF FF FF FF FF FF FF FF 01", "ota_percentage: -1"},
      {"VORP_RequestSetOTAUpdate", "08 03", "1: 3"},
      {"VORP_NotifyLiveStreamStatus", "08 03 10 00 18 01 20 E8 07 28 04 28 0C 30 01",
       "live_stream_status: VORP_EnumLiveStreamStatusVorpLiveStreamStateStreaming "
       "live_stream_error: VORP_EnumLiveStreamErrorVorpLiveStreamErrorNone live_stream_encode: true "
       "live_stream_bitrate: 1000 live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize480 "
       "live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize1080 live_stream_encode_supported: true"},
      {"VORP_NotifyLiveStreamStatus", "28 04 28 05 28 0C",
       "live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize480 "
       "live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize1080 5: 5",
       "28 04 28 0C 28 05"},
      // Packed input is decoded; its undefined numbers become unknown varints.
      {"VORP_NotifyLiveStreamStatus", "2A 03 04 09 0C",
       "live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize480 "
       "live_stream_window_size_supported_array: VORP_EnumWindowSizeVorpWindowSize1080 5: 9",
       "28 04 28 0C 28 09"},
      {"VORP_NotifyLiveStreamStatus", "10 28 10 0B", "live_stream_error: VORP_EnumLiveStreamErrorVorpLiveStreamErrorSdCardFull 2: 11",
       "10 28 10 0B"},
      {"VORP_RequestSetLiveStreamMode", "18 05", "3: 5"},
      {"VORP_RequestGetLiveStreamStatus", "08 00 08 01 08 05",
       "register_live_stream_status: VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusStatus 1: 0 1: 5",
       "08 01 08 00 08 05"},
      {"VORP_RequestSetBandSelect", "08 03", std::nullopt},
      {"VORP_RequestSetZipflowSpeed1X", "08 05", "on: true", "08 01"},
      {"VORP_ResponseGetSystemBeacon", "10 05", std::nullopt},
      {"VORP_RequestGetQVTStatus", "08 09 08 02",
       "register_qvt_status: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusWom 1: 9", "08 02 08 09"},
      {"VORP_RequestGetQVTStatus", "08 00", "1: 0"},
      {"VORP_RequestGetQVTStatus", "0A 02 01 02",
       "register_qvt_status: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusDevMgr "
       "register_qvt_status: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusWom",
       "08 01 08 02"},
      {"VORP_ResponseGetQVTSticky", "08 01", std::nullopt},
      {"VORP_ResponseGetQVTSticky", "08 01 10 06", std::nullopt},
      {"VORP_ResponseGetCSIValue", "10 03", std::nullopt},
      {"VORP_ResponseGetCSIValue", "08 06 10 03", std::nullopt},
      {"VORP_RequestSetCSIValue", "08 05 1A 02 61 62", "csi_key: 5 3: \"ab\""},
      {"VORP_ResponseGetAssociationState", "08 01", std::nullopt},
      {"VORP_ResponseGetAssociationState", "10 01", std::nullopt},
      {"VORP_ResponseGetAssociationState", "08 03 10 01", std::nullopt},
      {"VORP_RequestSetClientInfo", "08 02", "developer_prog_accessory: true", "08 01"},
      {"VORP_NotifyQVTStatus", "", ""},
      {"VORP_NotifyQVTStatus", "48 05 68 01 80 01 01",
       "qvta_state: VORP_EnumQVTAStateVorpQvtaStateUploading qvt_active: true qvt_busy: true"},
      {"VORP_NotifyQVTStatus", "30 7F", "wom_cat: VORP_EnumWOMCatVorpWomCatCsiErr"},
      {"VORP_NotifyQVTStatus", "30 00 48 7F", "qvta_state: VORP_EnumQVTAStateVorpQvtaStateCsiErr 6: 0", "48 7F 30 00"},
      {"VORP_NotifyQVTStatus", "48 09 78 07 28 11", "9: 9 15: 7 5: 17"},
      {"VORP_NotifyQVTStatus", "78 06", "qvt_auth_state: VORP_EnumAuthStateVorpAuthStateErrAuthFailed"},
      {"VORP_ResponseGetMobileOffloadState", "08 01 10 01 18 00 20 01 28 01 30 00 38 00",
       "result: EnumResultGenericResultSuccess mobile_offload_state: true new_media_available: false battery_ok: true "
       "sd_card_ok: true camera_busy: false hrb_paused: false"},
      {"VORP_ResponseGetMobileOffloadState", "08 01 10 02 18 00 20 01 28 01 30 00 38 00 58 0F 60 05 40 FF FF FF FF FF FF FF FF FF 01",
       "result: EnumResultGenericResultSuccess mobile_offload_state: true new_media_available: false battery_ok: true "
       "sd_card_ok: true camera_busy: false hrb_paused: false cnt_this_boot_bt: -1 11: 15 12: 5",
       "08 01 10 01 18 00 20 01 28 01 30 00 38 00 40 FF FF FF FF FF FF FF FF FF 01 58 0F 60 05"},
      {"VORP_ResponseGetMobileOffloadState", "08 06 10 01 18 00 20 01 28 01 30 00 38 00", std::nullopt},
      {"VORP_ResponseGetMobileOffloadState", "08 01 10 01 18 00 20 01 28 01 30 00", std::nullopt},
      {"VORP_RequestGetMobileOffloadState", "", ""},
      {"VORP_RequestGetClientId", "", ""},
      {"VORP_ResponseGetClientId", "0A 00 10 01", "client_id: \"\" result: EnumResultGenericResultSuccess"},
      {"VORP_ResponseGetClientId", "0A 03 61 62 63 10 06", std::nullopt},
      {"VORP_RequestSetAssociationState", "10 03", "2: 3"},
      {"VORP_NotifyAuthState", "08 06", "auth_state_remove_this: VORP_EnumAuthStateVorpAuthStateErrAuthFailed"},
      {"VORP_NotifyAuthState", "08 07", std::nullopt},
      {"VORP_RequestSetSystemNotifyEvent", "08 04", "notify_event: VORP_EnumSystemNotifyEventVorpActivityAppPowerUp"},
      {"VORP_RequestSetSystemNotifyEvent", "08 05", std::nullopt},
      {"VORP_RequestGetSystemBeacon", "", ""},
      {"VORP_RequestSetQVTServer", "08 03", std::nullopt},
      {"VORP_RequestSetQVTOffloadState", "08 03", std::nullopt},
  };
  for (const auto& c : cases) prototest::expectParses(c);
}

// A default is what a getter returns while the field is absent, and the camera doesn't send it. If
// one changed, code reading an absent field would take another meaning without an error, so the
// numbers are pinned here for fresh messages, for an empty parse and after a clear.
TEST(ControlStatusMessages, NonZeroDefaultsHoldFreshParsedFromNothingAndAfterClear) {
  // The same field name can differ between messages: group_id is a plain number with default 0 in
  // VORP_RequestSetPresetCreate, but an enumeration with default 1000 in
  // VORP_RequestCreateCustomPreset. The rows with 0 guard against giving a neighbour's default to
  // a field such as wom_state, which sits beside the 127 of wom_cat.
  const struct {
    const char* type;
    const char* field;
    int64_t value;
  } cases[] = {
      {"VORP_Preset", "mode", -1},
      {"VORP_PresetGroup", "id", 1000},
      {"VORP_RequestSetPresetCreate", "mode", -1},
      {"VORP_RequestSetPresetCreate", "group_id", 0},
      {"VORP_RequestCreateCustomPreset", "group_id", 1000},
      {"VORP_RequestCreateCustomPreset", "mode", -1},
      {"VORP_RequestSetZipflowSpeedRamp", "zipflow_speed_ramp", 11},
      {"VORP_RequestSetOTAUpdate", "ota_cmd", 5},
      {"VORP_RequestSetLiveStreamMode", "window_size", 4},
      {"VORP_NotifyQVTStatus", "wom_cat", 127},
      {"VORP_NotifyQVTStatus", "wom_sub", 127},
      {"VORP_NotifyQVTStatus", "wom_state", 0},
      {"VORP_ResponseGetMobileOffloadState", "camera_wakeup_reason", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    auto message = prototest::newMessage(c.type);
    ASSERT_TRUE(message);
    // Parses no bytes at all. The partial form is needed because some of these types have a
    // required field, zipflow_speed_ramp for one, and a full parse would refuse them.
    ASSERT_TRUE(ZVProtoBuf::parsePartial(*message, {}));
    // Looks the field up by its name in the .proto file; an unknown name gives null and stops the
    // test before the reflection calls below use it.
    const auto* field = message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    const auto* r = message->GetReflection();
    // Reflection getters must match the field's type, and protobuf aborts on a mismatch. The
    // enumerations go through GetEnumValue, which gives the bare number, and the remaining
    // group_id is a uint32. A row with a field of another type would need a branch of its own
    // here.
    const auto read = [&] {
      return field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM
                 ? int64_t{r->GetEnumValue(*message, field)}
                 : int64_t{r->GetUInt32(*message, field)};
    };
    // The default must come from a field that is absent: a parse that filled in the value would
    // pass the next check but would also write the field when the message is sent.
    EXPECT_FALSE(r->HasField(*message, field));
    EXPECT_EQ(read(), c.value);
  }

  // The generated clears, as a builder's user calls them.
  Builder<VORP_RequestCreateCustomPreset> custom;
  custom->set_group_id(VORP_EnumPresetGroupVorpPresetGroupIdSpecial);
  custom->set_mode(VORP_EnumFlatModeVorpFlatModeSlomo);
  // Clearing has to bring back 1000 and -1, not 0. Zero is outside what VORP_EnumPresetGroup and
  // VORP_EnumFlatMode admit, so a clear that merely zeroed the storage would leave undefined
  // numbers behind.
  custom->clear_group_id();
  custom->clear_mode();
  EXPECT_EQ(custom->group_id(), 1000);
  EXPECT_EQ(custom->mode(), -1);
  Builder<VORP_NotifyQVTStatus> status;
  // The enumeration admits 127 alone, which is also the default, so a cast is the one way to store
  // something that the clear can visibly undo.
  status->set_wom_cat(static_cast<VORP_EnumWOMCat>(3));
  status->clear_wom_cat();
  EXPECT_EQ(status->wom_cat(), 127);
  Builder<VORP_RequestSetZipflowSpeedRamp> ramp;
  ramp->set_zipflow_speed_ramp(VORP_EnumZipflowSpeedRampVorpZipflowSpeedRamp12X);
  ramp->clear_zipflow_speed_ramp();
  EXPECT_EQ(ramp->zipflow_speed_ramp(), 11);
  // The getter shows 11, yet the field is absent and required, so build returns null. A default
  // doesn't stand in for a required value.
  EXPECT_EQ(ramp.build(), nullptr);
  Builder<VORP_RequestSetOTAUpdate> ota;
  ota->set_ota_cmd(VORP_EnumOTACmdVorpOtaCancel);
  ota->clear_ota_cmd();
  EXPECT_EQ(ota->ota_cmd(), 5);
  // ota_cmd is optional, so this build succeeds where the ramp's did not. The bytes are empty
  // because clear removed the field's presence: the default 5 is readable but isn't sent.
  EXPECT_TRUE(ZVProtoBuf::data(*ota.build()).empty());
}

// Setters and build accept enumeration numbers that aren't defined and write them as they are; the
// test for defined numbers sits in parsing. A message built here can therefore be one that the
// same library drops fields from, or refuses, when it reads it back.
TEST(ControlStatusMessages, BuildersStoreAnyNumberAndOnlyReadingTestsIt) {
  // Pairs a function that builds and writes one message with the bytes expected from it. Functions
  // are used because every row needs a builder of another type, while the comparison below is the
  // same for them.
  const struct {
    std::function<platform::Bytes()> write;
    const char* hex;
  } cases[] = {
      {[] {
         Builder<VORP_RequestSetPresetCreate> b;
         b->set_group_id(1000);
         // 16 falls in a gap of VORP_EnumFlatMode, between 15 and 17. It is written as 10 10: the
         // tag of field 2, then the value 16, which happens to have the same byte.
         b->set_mode(static_cast<VORP_EnumFlatMode>(16));
         b->set_icon(VORP_EnumPresetIconVorpPresetIconVideo);
         return ZVProtoBuf::data(*b.build());
       },
       "08 E8 07 10 10 18 00"},
      {[] {
         Builder<VORP_RequestCreateCustomPreset> b;
         // One below the lowest group, 1000. E7 07 is 103 + 7 * 128 = 999.
         b->set_group_id(static_cast<VORP_EnumPresetGroup>(999));
         return ZVProtoBuf::data(*b.build());
       },
       "08 E7 07"},
      {[] {
         Builder<VORP_RequestSetOTAUpdate> b;
         // Lies between the defined commands 2 and 5. The parse table above turns the same 08 03
         // into an unknown field.
         b->set_ota_cmd(static_cast<VORP_EnumOTACmd>(3));
         return ZVProtoBuf::data(*b.build());
       },
       "08 03"},
      {[] {
         Builder<VORP_RequestSetBandSelect> b;
         // One past the last defined band, 2, in a required field. build still succeeds, as it
         // asks for presence and not for a defined number; reading the bytes back fails below.
         b->set_band_select(static_cast<VORP_EnumBandSelect>(3));
         return ZVProtoBuf::data(*b.build());
       },
       "08 03"},
      {[] {
         Builder<VORP_RequestSetSystemNotifyEvent> b;
         b->set_notify_event(static_cast<VORP_EnumSystemNotifyEvent>(7));
         return ZVProtoBuf::data(*b.build());
       },
       "08 07"},
      {[] {
         Builder<VORP_RequestSetLiveStreamMode> b;
         // 5 lies between the defined sizes 4 and 7. The tag 18 is field 3 as a varint.
         b->set_window_size(static_cast<VORP_EnumWindowSize>(5));
         return ZVProtoBuf::data(*b.build());
       },
       "18 05"},
      {[] {
         Builder<VORP_RequestGetQVTStatus> b;
         // List elements aren't tested either: 0 is below and 9 above the defined range of 1 to 7,
         // and both are written, in field 1 and field 2.
         b->add_register_qvt_status(static_cast<VORP_EnumRegisterQVTStatus>(0));
         b->add_unregister_qvt_status(static_cast<VORP_EnumRegisterQVTStatus>(9));
         return ZVProtoBuf::data(*b.build());
       },
       "08 00 10 09"},
  };
  // Both sides go through hex, so spacing in the table doesn't matter and a failure prints
  // readable bytes.
  for (const auto& c : cases) EXPECT_EQ(hex(c.write()), hex(bytes(c.hex)));

  // Read back, the undefined numbers leave their fields absent.
  const auto created = ZVProtoBuf::safeParseFromData<VORP_RequestSetPresetCreate>(bytes("08 E8 07 10 10 18 00"));
  ASSERT_NE(created, nullptr);
  // Mode 16 went to the unknown fields, so the getter falls back to -1. The message itself is
  // accepted because mode isn't required.
  EXPECT_FALSE(created->has_mode());
  EXPECT_EQ(created->mode(), -1);
  // Here the undefined 3 stood in the one required field. With that field left absent the message
  // is incomplete, and the parse gives null instead of a partly filled object.
  EXPECT_EQ(ZVProtoBuf::safeParseFromData<VORP_RequestSetBandSelect>(bytes("08 03")), nullptr);
}

// Merging sets single fields and appends to lists without looking for duplicates. Code that merges
// a new status into an old one gets the old elements followed by the new ones, not a replacement.
TEST(ControlStatusMessages, MergeAppendsListsAfterTheBuildersOwn) {
  Builder<VORP_NotifyLiveStreamStatus> builder;
  builder->add_live_stream_window_size_supported_array(VORP_EnumWindowSizeVorpWindowSize480);
  // The input holds field 1 with the value 2 and one list element, 7. The builder already has 4 in
  // the list, so the result is 4 and then 7.
  ASSERT_TRUE(builder.mergeFromData(bytes("08 02 28 07")));
  // Written in field order, so the status merged last still comes before the list that was started
  // first.
  EXPECT_EQ(hex(ZVProtoBuf::data(builder.result())), "08 02 28 04 28 07");

  Builder<VORP_NotifyPresetStatus> presets;
  ASSERT_TRUE(presets.mergeFromData(bytes("0A 03 08 E8 07")));
  // Two groups, 1001 and 1002, join the 1000 merged from bytes above. mergeFromData and mergeFrom
  // append in the same way, giving 1000, 1001, 1002.
  const auto more = ZVProtoBuf::safeParseFromData<VORP_NotifyPresetStatus>(bytes("0A 03 08 E9 07 0A 03 08 EA 07"));
  ASSERT_NE(more, nullptr);
  presets.mergeFrom(*more);
  // Stops the test if the size is wrong, because reading index 2 of a shorter list is not allowed.
  ASSERT_EQ(presets->preset_group_array_size(), 3);
  EXPECT_EQ(presets->preset_group_array(2).id(), VORP_EnumPresetGroupVorpPresetGroupIdTimelapse);
}

TEST(ControlStatusMessages, TextFormsAndEqualityOfListsAndNestedGroups) {
  // Holds three groups: one with id 1001 and a flag, one with length 0, and one with a nested
  // preset. FF 01 is 127 + 128 = 255, which isn't a defined mode, so it is kept in the preset as
  // unknown field 2.
  const auto status = ZVProtoBuf::safeParseFromData<VORP_NotifyPresetStatus>(
      bytes("0A 05 08 E9 07 18 01 0A 00 0A 07 12 05 08 03 10 FF 01"));
  ASSERT_NE(status, nullptr);
  // Field names appear in camel case, enumeration values as constant names and bools as 1. The
  // empty group still prints its braces, so the number of groups can be read off, and the unknown
  // mode shows under its field number, 2.
  EXPECT_EQ(ZVProtoBuf::description(*status),
            "presetGroupArray {\n"
            "  id: VORP_EnumPresetGroupVorpPresetGroupIdPhoto\n"
            "  canAddPreset: 1\n"
            "}\n"
            "presetGroupArray {\n"
            "}\n"
            "presetGroupArray {\n"
            "  presetArray {\n"
            "    id: 3\n"
            "    2: 255\n"
            "  }\n"
            "}\n");
  using platform::Value;
  // Values differ from the text form: the enumeration is the number 1001 and the flag a real bool.
  // An unknown field gets its number as a string key and an array as value, since one unknown
  // number can occur several times. The empty group becomes an empty dictionary and keeps its
  // place in the array.
  EXPECT_EQ(ZVProtoBuf::dictionary(*status),
            Value::dictionary({{Value("presetGroupArray"),
                                Value::array({
                                    Value::dictionary({{Value("id"), Value(1001)}, {Value("canAddPreset"), Value(true)}}),
                                    Value::dictionary({}),
                                    Value::dictionary({{Value("presetArray"),
                                                        Value::array({Value::dictionary(
                                                            {{Value("id"), Value(3)}, {Value("2"), Value::array({Value(255)})}})})}}),
                                })}}));

  const auto registration = ZVProtoBuf::safeParseFromData<VORP_RequestGetQVTStatus>(bytes("08 01 08 07 10 04"));
  ASSERT_NE(registration, nullptr);
  // The text form repeats the name for each element of a list, in stored order.
  EXPECT_EQ(ZVProtoBuf::description(*registration),
            "registerQvtStatus: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusDevMgr\n"
            "registerQvtStatus: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusAuthorized\n"
            "unregisterQvtStatus: VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusFeattureEnabled\n");
  // The dictionary form holds a list under one key instead, with enumeration elements as numbers,
  // not names.
  EXPECT_EQ(ZVProtoBuf::dictionary(*registration),
            Value::dictionary({{Value("registerQvtStatus"), Value::array({Value(1), Value(7)})},
                               {Value("unregisterQvtStatus"), Value::array({Value(4)})}}));

  // Reaches for the mutable list and clears it, adding nothing. Having touched a list must not
  // make a message differ from one where it was left alone, as an empty list has no presence of
  // its own.
  Builder<VORP_RequestGetQVTStatus> setEmpty;
  setEmpty->mutable_register_qvt_status()->Clear();
  const auto neverSet = ZVProtoBuf::safeParseFromData<VORP_RequestGetQVTStatus>({});
  EXPECT_TRUE(ZVProtoBuf::isEqual(setEmpty.result(), *neverSet));
  // Equal messages must have equal hashes, or lookups in hashed containers would miss them.
  EXPECT_EQ(ZVProtoBuf::hash(setEmpty.result()), ZVProtoBuf::hash(*neverSet));
  // Has the same elements as registration with 7 ahead of 1. Order in a list counts, so the two
  // are unequal.
  const auto reordered = ZVProtoBuf::safeParseFromData<VORP_RequestGetQVTStatus>(bytes("08 07 08 01 10 04"));
  EXPECT_FALSE(ZVProtoBuf::isEqual(*registration, *reordered));
  const auto twoEmpty = ZVProtoBuf::safeParseFromData<VORP_NotifyPresetStatus>({});
  // A message parsed from no bytes equals the type's shared default instance, so defaults that are
  // merely readable don't count as a difference.
  EXPECT_TRUE(ZVProtoBuf::isEqual(*twoEmpty, VORP_NotifyPresetStatus::default_instance()));
}

// Both printed forms, the description and the dictionary turned into JSON, have to mask these
// fields, because either may end up in a log. The marker S3CRET sits in each masked value, so one
// search covers them all.
TEST(ControlStatusMessages, AuthCodeAndStreamCredentialsNeverShow) {
  Builder<VORP_RequestSetAuthCode> auth;
  auth->set_auth_code("S3CRET-CODE");
  Builder<VORP_RequestSetLiveStreamMode> stream;
  // The address is masked as a whole and not in part, since a stream key can be part of its path.
  stream->set_url("rtmp://live.example/app/S3CRET-KEY");
  stream->set_token1("S3CRET-TOKEN-1");
  stream->set_token2("S3CRET-TOKEN-2");
  // An ordinary field beside the masked ones: it must still print, which shows that masking goes
  // by field and doesn't blank the whole message.
  stream->set_window_size(VORP_EnumWindowSizeVorpWindowSize1080);
  // The casts give both pointers one common type, which the braced list needs for its element type
  // to be deduced.
  for (const google::protobuf::Message* message :
       {static_cast<const google::protobuf::Message*>(&auth.result()),
        static_cast<const google::protobuf::Message*>(&stream.result())}) {
    const std::string description = ZVProtoBuf::description(*message);
    EXPECT_EQ(description.find("S3CRET"), std::string::npos) << description;
    const std::string json = ZVProtoBuf::dictionary(*message).toJSON().value_or("unwritable");
    EXPECT_EQ(json.find("S3CRET"), std::string::npos) << json;
  }
  // The mask is eight stars whatever the value's length: this code has 11 characters and the
  // tokens below have 14, so the length isn't given away either.
  EXPECT_EQ(ZVProtoBuf::description(auth.result()), "authCode: ********\n");
  // Fields that were not set, such as encode and cert, don't appear, so a mask also tells the
  // reader that a value was present.
  EXPECT_EQ(ZVProtoBuf::description(stream.result()),
            "url: ********\nwindowSize: VORP_EnumWindowSizeVorpWindowSize1080\ntoken1: ********\ntoken2: ********\n");
}

// The validity function decides whether a parsed number is kept in its field or moved to the
// unknown ones. A value missing there would make a camera's reply lose a field or fail outright,
// and an extra one would let an undefined number through.
TEST(ControlStatusMessages, EnumerationsAdmitExactlyTheirValues) {
  // Rows give the enumeration, its validity function, its name function and the admitted numbers,
  // as single values or inclusive ranges divided by spaces. "4 7 12" admits three separate sizes,
  // and in "-1 4-5" the first dash is a sign while the second marks a range. Gaps matter as much
  // as the ends: 128 is missing between the command ranges, and 16 and 22 are missing from the
  // flat modes.
  const EnumCase cases[] = {
      {"VORP_EnumFeatureId", VORP_EnumFeatureIdIsValidValue, NSStringFromVORP_EnumFeatureId, "240-245"},
      {"VORP_EnumCmdId", VORP_EnumCmdIdIsValidValue, NSStringFromVORP_EnumCmdId, "0-2 108-127 129-130 236-255"},
      {"VORP_EnumSettingId", VORP_EnumSettingIdIsValidValue, NSStringFromVORP_EnumSettingId, "0 113 120-127 241 248-255"},
      {"VORP_EnumQueryId", VORP_EnumQueryIdIsValidValue, NSStringFromVORP_EnumQueryId, "0 112 114-127 242-255"},
      {"VORP_EnumShutter", VORP_EnumShutterIsValidValue, NSStringFromVORP_EnumShutter, "0-1"},
      {"VORP_EnumZipflowSpeedRamp", VORP_EnumZipflowSpeedRampIsValidValue, NSStringFromVORP_EnumZipflowSpeedRamp, "11-12"},
      {"VORP_EnumLiveStreamStatus", VORP_EnumLiveStreamStatusIsValidValue, NSStringFromVORP_EnumLiveStreamStatus, "0-6"},
      {"VORP_EnumRegisterLiveStreamStatus", VORP_EnumRegisterLiveStreamStatusIsValidValue,
       NSStringFromVORP_EnumRegisterLiveStreamStatus, "1-4"},
      {"VORP_EnumWindowSize", VORP_EnumWindowSizeIsValidValue, NSStringFromVORP_EnumWindowSize, "4 7 12"},
      {"VORP_EnumLiveStreamError", VORP_EnumLiveStreamErrorIsValidValue, NSStringFromVORP_EnumLiveStreamError, "0-10 40-41"},
      {"VORP_EnumPresetGroup", VORP_EnumPresetGroupIsValidValue, NSStringFromVORP_EnumPresetGroup, "1000-1006"},
      {"VORP_EnumFlatMode", VORP_EnumFlatModeIsValidValue, NSStringFromVORP_EnumFlatMode, "-1 4-5 12-13 15 17-21 23-27"},
      {"VORP_EnumPresetTitle", VORP_EnumPresetTitleIsValidValue, NSStringFromVORP_EnumPresetTitle, "0-33 51-52"},
      {"VORP_EnumPresetIcon", VORP_EnumPresetIconIsValidValue, NSStringFromVORP_EnumPresetIcon, "0-33 1000-1002"},
      {"VORP_EnumRegisterPresetStatus", VORP_EnumRegisterPresetStatusIsValidValue, NSStringFromVORP_EnumRegisterPresetStatus,
       "1-2"},
      {"VORP_EnumOTAState", VORP_EnumOTAStateIsValidValue, NSStringFromVORP_EnumOTAState, "0-10"},
      {"VORP_EnumRegisterOTAStatus", VORP_EnumRegisterOTAStatusIsValidValue, NSStringFromVORP_EnumRegisterOTAStatus, "1-2"},
      {"VORP_EnumOTACmd", VORP_EnumOTACmdIsValidValue, NSStringFromVORP_EnumOTACmd, "2 5-6"},
      {"VORP_EnumOTAError", VORP_EnumOTAErrorIsValidValue, NSStringFromVORP_EnumOTAError, "0-12"},
      {"VORP_EnumBandSelect", VORP_EnumBandSelectIsValidValue, NSStringFromVORP_EnumBandSelect, "0-2"},
      {"VORP_EnumRegisterQVTStatus", VORP_EnumRegisterQVTStatusIsValidValue, NSStringFromVORP_EnumRegisterQVTStatus, "1-7"},
      {"VORP_EnumOffloadState", VORP_EnumOffloadStateIsValidValue, NSStringFromVORP_EnumOffloadState, "0-2"},
      {"VORP_EnumWOMState", VORP_EnumWOMStateIsValidValue, NSStringFromVORP_EnumWOMState, "0-16 127"},
      {"VORP_EnumWOMCat", VORP_EnumWOMCatIsValidValue, NSStringFromVORP_EnumWOMCat, "127"},
      {"VORP_EnumWOMSub", VORP_EnumWOMSubIsValidValue, NSStringFromVORP_EnumWOMSub, "127"},
      {"VORP_EnumWOMErr", VORP_EnumWOMErrIsValidValue, NSStringFromVORP_EnumWOMErr, "0-16 127"},
      {"VORP_EnumDeviceMgrState", VORP_EnumDeviceMgrStateIsValidValue, NSStringFromVORP_EnumDeviceMgrState, "0-4 127"},
      {"VORP_EnumDeviceMgrCat", VORP_EnumDeviceMgrCatIsValidValue, NSStringFromVORP_EnumDeviceMgrCat, "0-4 127"},
      {"VORP_EnumDeviceMgrSub", VORP_EnumDeviceMgrSubIsValidValue, NSStringFromVORP_EnumDeviceMgrSub, "0-4 127"},
      {"VORP_EnumDeviceMgrErr", VORP_EnumDeviceMgrErrIsValidValue, NSStringFromVORP_EnumDeviceMgrErr, "0-4 127"},
      {"VORP_EnumQVTAState", VORP_EnumQVTAStateIsValidValue, NSStringFromVORP_EnumQVTAState, "0-8 127"},
      {"VORP_EnumQVTACat", VORP_EnumQVTACatIsValidValue, NSStringFromVORP_EnumQVTACat, "0-4 127"},
      {"VORP_EnumQVTASub", VORP_EnumQVTASubIsValidValue, NSStringFromVORP_EnumQVTASub, "0-4 127"},
      {"VORP_EnumQVTAErr", VORP_EnumQVTAErrIsValidValue, NSStringFromVORP_EnumQVTAErr, "0-4 127"},
      {"VORP_EnumQVTServer", VORP_EnumQVTServerIsValidValue, NSStringFromVORP_EnumQVTServer, "0-2"},
      {"VORP_EnumCameraWakeupReason", VORP_EnumCameraWakeupReasonIsValidValue, NSStringFromVORP_EnumCameraWakeupReason,
       "0-14"},
      {"VORP_EnumAuthState", VORP_EnumAuthStateIsValidValue, NSStringFromVORP_EnumAuthState, "0-6"},
      {"VORP_EnumAssociationState", VORP_EnumAssociationStateIsValidValue, NSStringFromVORP_EnumAssociationState, "0-2"},
      {"VORP_EnumSystemNotifyEvent", VORP_EnumSystemNotifyEventIsValidValue, NSStringFromVORP_EnumSystemNotifyEvent, "0-4"},
  };
  for (const auto& c : cases) prototest::expectEnum(c);
}

TEST(ControlStatusMessages, NameFunctionsGiveTheConstantNames) {
  // The text is the constant's own name, letter by letter, including spellings such as Featture
  // and Interney and the one band name without the Vorp part; correcting a name here would break
  // the match. Numbers that aren't admitted give no name: 11 is past the last OTA state and 0 lies
  // below the first register status. The 0x171 row is 369, whose low byte is 113, a valid setting,
  // so the number must not be cut to one byte before the lookup.
  const prototest::NameCase cases[] = {
      {NSStringFromVORP_EnumShutter, 0, "VORP_EnumShutterVorpShutterOff"},
      {NSStringFromVORP_EnumShutter, 2, std::nullopt},
      {NSStringFromVORP_EnumCmdId, 255, "VORP_EnumCmdIdVorpCmdIdResponseSetQvtSetupMode"},
      {NSStringFromVORP_EnumSettingId, 0, "VORP_EnumSettingIdVorpSettingIdInvalid"},
      {NSStringFromVORP_EnumQueryId, 0, "VORP_EnumQueryIdVorpQueryIdInvalid"},
      {NSStringFromVORP_EnumSettingId, 0x171, std::nullopt},
      {NSStringFromVORP_EnumFlatMode, -1, "VORP_EnumFlatModeVorpFlatModeUnknown"},
      {NSStringFromVORP_EnumBandSelect, 1, "VORP_EnumBandSelectBandSelect5Ghz"},
      {NSStringFromVORP_EnumBandSelect, 0, "VORP_EnumBandSelectVorpBandSelect24Ghz"},
      {NSStringFromVORP_EnumRegisterQVTStatus, 4, "VORP_EnumRegisterQVTStatusVorpRegisterQvtStatusFeattureEnabled"},
      {NSStringFromVORP_EnumQVTAState, 2, "VORP_EnumQVTAStateVorpQvtaStateInterneyConnected"},
      {NSStringFromVORP_EnumDeviceMgrErr, 127, "VORP_EnumDeviceMgrErrVorpDeviceMgrErrCsiErr"},
      {NSStringFromVORP_EnumCameraWakeupReason, 0, "VORP_EnumCameraWakeupReasonVorpBootReasonPowerOnFromScratch"},
      {NSStringFromVORP_EnumLiveStreamStatus, 6, "VORP_EnumLiveStreamStatusVorpLiveStreamStateReconnecting"},
      {NSStringFromVORP_EnumAuthState, 6, "VORP_EnumAuthStateVorpAuthStateErrAuthFailed"},
      {NSStringFromVORP_EnumOTAState, 11, std::nullopt},
      {NSStringFromVORP_EnumRegisterOTAStatus, 0, std::nullopt},
      {NSStringFromVORP_EnumZipflowSpeedRamp, 1, std::nullopt},
      {NSStringFromVORP_EnumWOMCat, 0, std::nullopt},
      {NSStringFromVORP_EnumOffloadState, 3, std::nullopt},
  };
  for (const auto& c : cases) prototest::expectName(c);
}
