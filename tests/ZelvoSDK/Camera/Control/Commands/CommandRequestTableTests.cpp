// One table of what every command of the catalogue's basic Parts sends on each transport: the
// exact HTTP requests (how they are sent, then the URL with its query in order) or the BLE
// payloads, and the refusals with their own code and message, after which nothing is sent.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVLocateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVShutterCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPhotoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSPlaylistFileGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSStreamCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVFactoryResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVLegacyCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVMultiShotCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVOnScreenShortcutsResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVPhotoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVVideoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVSetPowerPolicyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlWithVariableLengthCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVSelectWiFiBandCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"
// Wi-Fi enable, Bluetooth classic, pairing, cross-client, beacons, sensors and sensor data.
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconSetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVConnectBTCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVPairBTCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVAnalyticsSetClientInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetAssociatedStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetClientIdCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAssociatedStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientSetAuthCodeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVCancelPairToRCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToCameraCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToRCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairingCompleteCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVSwitchToRCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetAutoconnectCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetDeviceInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetPairStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetScanResultsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStopCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairingAvailableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetAutoconnectCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetPairingPhaseCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistConfigureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistRemoveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDataFOURCCCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVRegisterSensorDeviceNameCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/SensorData/ZVSendSensorDataCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPEnableCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
// Adjustments, presets, live stream, offload and the network firmware update.
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVDigitalZoomCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVSetCSICommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVTurboModeEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeed1XCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampActiveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVNetworkFirmwareUpdateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamSetupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamTearDownCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVSecureLiveStreamSetupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadGetStateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadNewMediaFlagClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadPowerOnStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadStopCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVCreatePresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVRemovePresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVResetPresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetOrderCommand.h"

using platform::Bytes;

namespace cmdtest {
namespace {

struct Case {
  const char* command;
  Transport transport;
  std::function<std::shared_ptr<ZVCommand>()> make;
  // HTTP: "raw <url>" or "json <url>" per request, in order.
  std::vector<std::string> requests = {};
  // BLE: the payload of each write, in order.
  std::vector<Bytes> payloads = {};
  std::optional<Refusal> refusal = std::nullopt;
};

std::shared_ptr<ZVCommand> setting(const char* identifier, int64_t value) {
  return ZVSettingCommand::create(std::string(identifier), value);
}

// Live-stream addresses short enough for one BLE packet.
std::optional<platform::URL> url(const char* text) { return platform::URL::fromString(text); }

#define L "raw http://10.5.5.9:80"
#define LJ "json http://10.5.5.9:8080"
#define C "json http://172.20.110.51:80"
#define T "?t=zevezozor"
#define CR "raw http://172.20.110.51:80"

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Capture and tags.
      {"shutter on", Transport::Legacy, make<ZVShutterCommand>(true), {L "/morvek/SH" T "&p=%01"}},
      {"shutter off", Transport::Legacy, make<ZVShutterCommand>(false), {L "/morvek/SH" T "&p=%00"}},
      {"shutter on", Transport::BLE, make<ZVShutterCommand>(true), {}, {{0x01, 0x01, 0x01}}},
      {"shutter off", Transport::BLE, make<ZVShutterCommand>(false), {}, {{0x01, 0x01, 0x00}}},
      {"shutter on", Transport::Control, make<ZVShutterCommand>(true), {C "/zv/zvControl/command/shutter?p=1"}},
      {"shutter off", Transport::Control, make<ZVShutterCommand>(false), {C "/zv/zvControl/command/shutter?p=0"}},
      {"locate on", Transport::Legacy, make<ZVLocateCommand>(true), {L "/camera/LL" T "&p=%01"}},
      {"locate on", Transport::BLE, make<ZVLocateCommand>(true), {}, {{0x16, 0x01, 0x01}}},
      {"locate off", Transport::Control, make<ZVLocateCommand>(false), {C "/zv/zvControl/command/system/locate?p=0"}},
      {"tag moment", Transport::Legacy, make<ZVTagMomentCommand>(), {}, {}, kNotSupported},
      {"tag moment", Transport::BLE, make<ZVTagMomentCommand>(), {}, {{0x18}}},
      {"tag moment", Transport::Control, make<ZVTagMomentCommand>(), {C "/zv/zvControl/command/storage/tag_moment"}},
      {"playback tag", Transport::Control,
       make<ZVTagPlaybackMomentCommand>(std::string("100ZELVO"), std::string("ZELV0001.MP4"), uint64_t{1500}, true),
       {C "/zv/zvControl/command/storage/tag_moment/playback?p=100ZELVO/ZELV0001.MP4&tag=1500&tag_enable=1"}},
      {"playback tag removed", Transport::Control,
       make<ZVTagPlaybackMomentCommand>(std::string("100ZELVO"), std::string("ZELV0001.MP4"), uint64_t{1500}, false),
       {C "/zv/zvControl/command/storage/tag_moment/playback?p=100ZELVO/ZELV0001.MP4&tag=1500&tag_enable=0"}},
      {"playback tag", Transport::BLE,
       make<ZVTagPlaybackMomentCommand>(std::string("1"), std::string("2"), uint64_t{3}, true), {}, {}, kNotSupported},
      {"photo tag with a name to escape", Transport::Control,
       make<ZVTagPhotoCommand>(std::string("100ZELVO"), std::string("A&B=C#.JPG"), true),
       {C "/zv/zvControl/command/storage/tag_moment/playback/photo?p=100ZELVO/A%26B%3DC%23.JPG&tag_enable=1"}},
      {"photo tag whose name holds a slash", Transport::Control,
       make<ZVTagPhotoCommand>(std::string("100ZELVO"), std::string("A/B.JPG"), false),
       {C "/zv/zvControl/command/storage/tag_moment/playback/photo?p=100ZELVO/A%2FB.JPG&tag_enable=0"}},
      {"playback tag on an unusable name", Transport::Control,
       make<ZVTagPlaybackMomentCommand>(std::string("100ZELVO"), std::string(".."), uint64_t{0}, true), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "media folder or file name not usable in a request"}},
      {"photo tag", Transport::Legacy, make<ZVTagPhotoCommand>(std::string("1"), std::string("2"), true), {}, {},
       kNotSupported},

      // Modes and resets.
      {"mode group 4", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{4}), {L "/camera/CM" T "&p=%07"}},
      {"mode group 1", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{1}), {L "/camera/CM" T "&p=%00"}},
      {"mode group 0", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{0}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "unsupported mode: 0"}},
      {"mode group 5", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{5}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "unsupported mode: 5"}},
      {"mode group 4", Transport::BLE, make<ZVSetModeGroupCommand>(uint64_t{4}), {}, {{0x02, 0x01, 0x04}}},
      {"mode group 4", Transport::Control, make<ZVSetModeGroupCommand>(uint64_t{4}), {C "/zv/zvControl/command/mode?p=4"}},
      {"mode 1/2", Transport::Legacy, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}), {L "/camera/CM" T "&p=%02"}},
      {"mode 1/300", Transport::Legacy, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{300}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"mode 1/2", Transport::BLE, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}), {}, {{0x03, 0x01, 0x01, 0x01, 0x02}}},
      {"mode 1/2", Transport::Control, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}),
       {C "/zv/zvControl/command/sub_mode?mode=1&sub_mode=2"}},
      {"flat mode 0x0102", Transport::BLE, make<ZVSetModeV2Command>(uint64_t{0x0102}), {}, {{0x3E, 0x02, 0x01, 0x02}}},
      {"flat mode 0x0102", Transport::Control, make<ZVSetModeV2Command>(uint64_t{0x0102}),
       {C "/zv/zvControl/command/set_mode?p=258"}},
      {"flat mode", Transport::Legacy, make<ZVSetModeV2Command>(uint64_t{1}), {}, {}, kNotSupported},
      {"cadrix reset", Transport::BLE, make<ZVCadrixResetCommand>(), {}, {{0x3F}}},
      {"cadrix reset", Transport::Control, make<ZVCadrixResetCommand>(), {C "/zv/zvControl/command/cadrix/reset"}},
      {"cadrix reset", Transport::Legacy, make<ZVCadrixResetCommand>(), {}, {}, kNotSupported},
      {"video cadrix reset", Transport::BLE, make<ZVVideoCadrixResetCommand>(), {}, {{0x0A, 0x01, 0x01}}},
      {"video cadrix reset", Transport::Control, make<ZVVideoCadrixResetCommand>(),
       {C "/zv/zvControl/command/video/cadrix/reset"}},
      {"multi-shot cadrix reset", Transport::BLE, make<ZVMultiShotCadrixResetCommand>(), {}, {{0x0B, 0x01, 0x01}}},
      {"multi-shot cadrix reset", Transport::Control, make<ZVMultiShotCadrixResetCommand>(),
       {C "/zv/zvControl/command/multi_shot/cadrix/reset"}},
      {"photo cadrix reset", Transport::BLE, make<ZVPhotoCadrixResetCommand>(), {}, {{0x0C, 0x01, 0x01}}},
      {"photo cadrix reset", Transport::Control, make<ZVPhotoCadrixResetCommand>(),
       {C "/zv/zvControl/command/photo/cadrix/reset"}},
      {"photo cadrix reset", Transport::Legacy, make<ZVPhotoCadrixResetCommand>(), {}, {}, kNotSupported},
      {"legacy cadrix reset", Transport::Legacy, make<ZVLegacyCadrixResetCommand>(), {L "/camera/PT" T "&p=%02"}},
      {"legacy cadrix reset", Transport::BLE, make<ZVLegacyCadrixResetCommand>(), {}, {}, kNotSupported},
      {"legacy cadrix reset", Transport::Control, make<ZVLegacyCadrixResetCommand>(), {}, {}, kNotSupported},
      {"factory reset", Transport::Control, make<ZVFactoryResetCommand>(uint64_t{3}),
       {C "/zv/zvControl/command/system/factory_reset?p=3"}},
      {"factory reset", Transport::BLE, make<ZVFactoryResetCommand>(uint64_t{3}), {}, {}, kNotSupported},
      {"shortcuts reset", Transport::BLE, make<ZVOnScreenShortcutsResetCommand>(), {}, {{0xF1, 0x6F}}},
      {"shortcuts reset", Transport::Control, make<ZVOnScreenShortcutsResetCommand>(),
       {C "/zv/zvControl/command/onscreen_shortcuts_reset"}},
      {"shortcuts reset", Transport::Legacy, make<ZVOnScreenShortcutsResetCommand>(), {}, {}, kNotSupported},

      // Settings: the value must fit its wire form.
      {"setting 2 = 1", Transport::BLE, [] { return setting("2", 1); }, {}, {{0x02, 0x01, 0x01}}},
      {"setting 2 = 255", Transport::BLE, [] { return setting("2", 255); }, {}, {{0x02, 0x01, 0xFF}}},
      {"setting 2 = 256", Transport::BLE, [] { return setting("2", 256); }, {}, {{0x02, 0x02, 0x01, 0x00}}},
      {"setting 2 = 65535", Transport::BLE, [] { return setting("2", 65535); }, {}, {{0x02, 0x02, 0xFF, 0xFF}}},
      {"setting 2 = 65536", Transport::BLE, [] { return setting("2", 65536); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting 2 = -1", Transport::BLE, [] { return setting("2", -1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting camera/VR", Transport::BLE, [] { return setting("camera/VR", 1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting 2 = 1", Transport::Control, [] { return setting("2", 1); }, {C "/zv/zvControl/setting/2/1"}},
      {"setting 2 = -5", Transport::Control, [] { return setting("2", -5); }, {C "/zv/zvControl/setting/2/-5"}},
      {"setting with a slash", Transport::Control, [] { return setting("2/../9", 1); },
       {C "/zv/zvControl/setting/2%2F..%2F9/1"}},
      {"setting camera/VR = 3", Transport::Legacy, [] { return setting("camera/VR", 3); },
       {L "/camera/VR" T "&p=%03"}},
      {"setting camera/VR = 0", Transport::Legacy, [] { return setting("camera/VR", 0); },
       {L "/camera/VR" T "&p=%00"}},
      {"setting camera/VR = 255", Transport::Legacy, [] { return setting("camera/VR", 255); },
       {L "/camera/VR" T "&p=%ff"}},
      {"setting camera/VR = 256", Transport::Legacy, [] { return setting("camera/VR", 256); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting camera/VR = -1", Transport::Legacy, [] { return setting("camera/VR", -1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},

      // Webcam and live preview.
      {"webcam LTP start", Transport::Control,
       [] { return ZVWebcamCommand::startLTPStreamCommandWithResolution(12, false); },
       {C "/zv/zvWebcam/STARTLTP?res=12"}},
      {"webcam LTP low-power start", Transport::Control,
       [] { return ZVWebcamCommand::startLTPStreamCommandWithResolution(12, true); },
       {C "/zv/zvWebcam/PREVIEWLTP?res=12"}},
      {"webcam TS start", Transport::Control,
       [] { return ZVWebcamCommand::startTSStreamCommandWithResolution(7, false); }, {C "/zv/zvWebcam/START?res=7"}},
      {"webcam TS low-power start", Transport::Control,
       [] { return ZVWebcamCommand::startTSStreamCommandWithResolution(7, true); }, {C "/zv/zvWebcam/PREVIEW?res=7"}},
      {"webcam stop", Transport::Control, [] { return ZVWebcamCommand::stopStreamCommand(); }, {C "/zv/zvWebcam/STOP"}},
      {"webcam stop", Transport::Legacy, [] { return ZVWebcamCommand::stopStreamCommand(); }, {}, {}, kNotSupported},
      {"webcam stop", Transport::BLE, [] { return ZVWebcamCommand::stopStreamCommand(); }, {}, {}, kNotSupported},
      {"preview start", Transport::Control, make<ZVLTPStreamZvControlCommand>(true),
       {C "/zv/zvControl/execute?p1=zvStream&c1=restart"}},
      {"preview stop", Transport::Control, make<ZVLTPStreamZvControlCommand>(false),
       {C "/zv/zvControl/execute?p1=zvStream&c1=stop"}},
      {"preview", Transport::Legacy, make<ZVLTPStreamZvControlCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"preview", Transport::BLE, make<ZVLTPStreamZvControlCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream not supported."}},
      {"preview v2 start", Transport::Control, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true),
       {C "/zv/zvControl/execute?p1=zvStream&a1=proto_v2&c1=restart"}},
      {"preview v2 stop", Transport::Control, make<ZVLTPStreamZvControlWithVariableLengthCommand>(false),
       {C "/zv/zvControl/execute?p1=zvStream&c1=stop"}},
      {"preview v2", Transport::Legacy, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream v2 not supported."}},
      {"preview v2", Transport::BLE, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream v2 not supported."}},
      {"exec preview start", Transport::Control, make<ZVLTPStreamZvExecCommand>(true),
       {C "/zv/zvExec?p1=zvStreamA9&c1=restart"}},
      {"exec preview stop", Transport::Control, make<ZVLTPStreamZvExecCommand>(false),
       {C "/zv/zvExec?p1=zvStreamA9&c1=stop"}},
      {"exec preview", Transport::Legacy, make<ZVLTPStreamZvExecCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"legacy preview start", Transport::Legacy, make<ZVLTPStreamZvExecLegacyCommand>(true),
       {L "/camera/PV" T "&p=%02",
        LJ "/zv/zvExec" T "&p1=zvTsFeeder&a1=&c1=restart&p2=zvStream&a2=&c2=restart"}},
      {"legacy preview stop", Transport::Legacy, make<ZVLTPStreamZvExecLegacyCommand>(false),
       {L "/camera/PV" T "&p=%00", LJ "/zv/zvExec" T "&p1=zvTsFeeder&a1=&c1=stop&p2=zvStream&a2=&c2=stop"}},
      {"legacy preview", Transport::BLE, make<ZVLTPStreamZvExecLegacyCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream not supported."}},
      {"legacy preview", Transport::Control, make<ZVLTPStreamZvExecLegacyCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"keep-alive", Transport::BLE, make<ZVLTPStreamKeepAliveCommand>(uint16_t{8554}), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream keep-alive not supported."}},

      // Power.
      {"sleep", Transport::Legacy, [] { return ZVPowerCommand::create(false); }, {L "/morvek/PW" T "&p=%00"}},
      {"wake", Transport::Legacy, [] { return ZVPowerCommand::create(true); }, {L "/morvek/PW" T "&p=%01"}},
      {"sleep", Transport::BLE, [] { return ZVPowerCommand::create(false); }, {}, {{0x05}}},
      {"sleep", Transport::Control, [] { return ZVPowerCommand::create(false); },
       {C "/zv/zvControl/command/system/sleep"}},
      {"power policy", Transport::Legacy, [] { return std::make_shared<ZVSetPowerPolicyCommand>(ZVPowerPolicy(4), ZVPowerPolicy(1)); },
       {}, {}, kNotSupported},

      // Adjustments: zoom, exposure, the stabilized time-lapse, turbo, CSI.
      {"zoom 50", Transport::Control, make<ZVDigitalZoomCommand>(platform::Value(50)),
       {C "/zv/zvControl/command/digital_zoom?range_pcnt=50"}},
      {"zoom 12.5", Transport::Control, make<ZVDigitalZoomCommand>(platform::Value(12.5)),
       {C "/zv/zvControl/command/digital_zoom?range_pcnt=12.5"}},
      {"zoom", Transport::BLE, make<ZVDigitalZoomCommand>(platform::Value(50)), {}, {}, kNotSupported},
      {"zoom", Transport::Legacy, make<ZVDigitalZoomCommand>(platform::Value(50)), {}, {}, kNotSupported},
      {"exposure 2 at (0.25, 0.75)", Transport::Control, make<ZVExposureCommand>(uint64_t{2}, platform::Point{0.25, 0.75}),
       {C "/zv/zvControl/command/liveview/exposure_mode?mode=2&x=0.25&y=0.75"}},
      {"exposure 1 at (1, 0)", Transport::Control, make<ZVExposureCommand>(uint64_t{1}, platform::Point{1.0, 0.0}),
       {C "/zv/zvControl/command/liveview/exposure_mode?mode=1&x=1&y=0"}},
      {"exposure", Transport::BLE, make<ZVExposureCommand>(uint64_t{1}, platform::Point{}), {}, {}, kNotSupported},
      {"exposure reset", Transport::Control, make<ZVExposureResetCommand>(),
       {C "/zv/zvControl/command/liveview/exposure_mode?mode=0"}},
      {"exposure reset", Transport::Legacy, make<ZVExposureResetCommand>(), {}, {}, kNotSupported},
      {"speed ramp 12x", Transport::BLE, make<ZVZipflowSpeedRampCommand>(uint64_t{12}), {}, {{0xF1, 0x6D, 0x08, 0x0C}}},
      {"speed ramp 1x", Transport::Control, make<ZVZipflowSpeedRampCommand>(uint64_t{11}),
       {C "/zv/zvControl/command/zipflow_speed_ramp?p=11"}},
      {"speed ramp 7, sent as it is", Transport::Control, make<ZVZipflowSpeedRampCommand>(uint64_t{7}),
       {C "/zv/zvControl/command/zipflow_speed_ramp?p=7"}},
      {"speed ramp", Transport::Legacy, make<ZVZipflowSpeedRampCommand>(uint64_t{11}), {}, {}, kNotSupported},
      {"speed ramp on", Transport::BLE, make<ZVZipflowSpeedRampActiveCommand>(true), {}, {{0xF1, 0x6C, 0x08, 0x01}}},
      {"speed ramp off", Transport::Control, make<ZVZipflowSpeedRampActiveCommand>(false),
       {C "/zv/zvControl/command/zipflow_speed_ramp_active?p=0"}},
      {"1x speed on", Transport::BLE, make<ZVZipflowSpeed1XCommand>(true), {}, {{0xF1, 0x71, 0x08, 0x01}}},
      {"1x speed on", Transport::Control, make<ZVZipflowSpeed1XCommand>(true),
       {C "/zv/zvControl/command/zipflow_speed_1x?p=1"}},
      {"turbo on", Transport::Control, make<ZVTurboModeEnableCommand>(true), {C "/zv/zvTurbo?p=1"}},
      {"turbo off", Transport::Control, make<ZVTurboModeEnableCommand>(false), {C "/zv/zvTurbo?p=0"}},
      {"turbo", Transport::BLE, make<ZVTurboModeEnableCommand>(true), {}, {}, kNotSupported},
      {"CSI 5 = 300", Transport::BLE, make<ZVSetCSICommand>(uint64_t{5}, uint64_t{300}), {},
       {{0xF3, 0x7B, 0x08, 0x05, 0x18, 0xAC, 0x02}}},
      {"CSI", Transport::Control, make<ZVSetCSICommand>(uint64_t{5}, uint64_t{300}), {}, {}, kNotSupported},
      {"CSI", Transport::Legacy, make<ZVSetCSICommand>(uint64_t{5}, uint64_t{300}), {}, {}, kNotSupported},

      // Presets: the id goes big-endian in four bytes over BLE; every HTTP item is unsigned.
      {"load preset 65538", Transport::BLE, make<ZVSetPresetCommand>(uint64_t{65538}), {},
       {{0x40, 0x04, 0x00, 0x01, 0x00, 0x02}}},
      {"load preset 65538", Transport::Control, make<ZVSetPresetCommand>(uint64_t{65538}),
       {C "/zv/zvControl/preset/load?id=65538"}},
      {"load preset", Transport::Legacy, make<ZVSetPresetCommand>(uint64_t{1}), {}, {}, kNotSupported},
      {"create preset", Transport::BLE, make<ZVCreatePresetCommand>(uint64_t{1000}, uint64_t{25}, int64_t{3}, int64_t{18}),
       {}, {{0xF1, 0x76, 0x08, 0xE8, 0x07, 0x10, 0x19, 0x18, 0x03, 0x20, 0x12}}},
      {"create preset with a negative icon, answered with no id", Transport::Control,
       make<ZVCreatePresetCommand>(uint64_t{1000}, uint64_t{25}, int64_t{-1}, int64_t{18}),
       {CR "/zv/zvControl/preset/create?group_id=1000&fmode=25&icon=18446744073709551615&name=18"}, {},
       Refusal{ZVSDKErrorCodeInvalidData, "Invalid response data"}},
      {"create preset", Transport::Legacy, make<ZVCreatePresetCommand>(uint64_t{1000}, uint64_t{1}, int64_t{1}, int64_t{1}),
       {}, {}, kNotSupported},
      {"remove preset 5", Transport::BLE, make<ZVRemovePresetCommand>(uint64_t{5}), {}, {{0xF1, 0x6E, 0x08, 0x05}}},
      {"remove preset 5", Transport::Control, make<ZVRemovePresetCommand>(uint64_t{5}),
       {C "/zv/zvControl/preset/remove?id=5"}},
      {"reset preset 5", Transport::BLE, make<ZVResetPresetCommand>(uint64_t{5}), {}, {{0xF1, 0x75, 0x08, 0x05}}},
      {"reset preset 5", Transport::Control, make<ZVResetPresetCommand>(uint64_t{5}),
       {C "/zv/zvControl/preset/reset?id=5"}},
      {"reset preset", Transport::Legacy, make<ZVResetPresetCommand>(uint64_t{5}), {}, {}, kNotSupported},
      {"preset 5 to 2", Transport::BLE, make<ZVSetPresetOrderCommand>(uint64_t{5}, uint64_t{2}), {},
       {{0xF1, 0x77, 0x08, 0x05, 0x10, 0x02}}},
      {"preset 5 to 2", Transport::Control, make<ZVSetPresetOrderCommand>(uint64_t{5}, uint64_t{2}),
       {C "/zv/zvControl/preset/set_order?id=5&pos=2"}},

      // The camera's own live stream, over BLE only.
      {"live stream set-up", Transport::BLE, [] { return std::make_shared<ZVLiveStreamSetupCommand>(url("rtmp://h/a"), 7, true); },
       {}, {{0xF1, 0x79, 0x0A, 0x0A, 'r', 't', 'm', 'p', ':', '/', '/', 'h', '/', 'a', 0x10, 0x01, 0x18, 0x07}}},
      {"live stream set-up in capitals", Transport::BLE,
       [] { return std::make_shared<ZVLiveStreamSetupCommand>(url("RTMP://h/a"), 4, false); }, {},
       {{0xF1, 0x79, 0x0A, 0x0A, 'r', 't', 'm', 'p', ':', '/', '/', 'h', '/', 'a', 0x10, 0x00, 0x18, 0x04}}},
      {"live stream set-up to rtmps", Transport::BLE,
       [] { return std::make_shared<ZVLiveStreamSetupCommand>(url("rtmps://h/a"), 7, true); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Invalid/missing rtmp URL"}},
      {"live stream set-up without URL", Transport::BLE,
       [] { return std::make_shared<ZVLiveStreamSetupCommand>(std::nullopt, 7, true); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Invalid/missing rtmp URL"}},
      {"live stream set-up", Transport::Control,
       [] { return std::make_shared<ZVLiveStreamSetupCommand>(url("rtmp://h/a"), 7, true); }, {}, {}, kNotSupported},
      {"secure set-up to rtmp", Transport::BLE,
       [] { return std::make_shared<ZVSecureLiveStreamSetupCommand>(url("rtmp://h/a"), 7, true, std::vector<std::string>{}); },
       {}, {}, Refusal{ZVSDKErrorCodeInvalidParameter, "Invalid/missing rtmps URL"}},
      {"secure set-up", Transport::Legacy,
       [] { return std::make_shared<ZVSecureLiveStreamSetupCommand>(url("rtmps://h/a"), 7, true, std::vector<std::string>{}); },
       {}, {}, kNotSupported},
      {"live stream tear-down", Transport::BLE, make<ZVLiveStreamTearDownCommand>(), {}, {{0xF1, 0x79, 0x0A, 0x00}}},
      {"live stream tear-down", Transport::Control, make<ZVLiveStreamTearDownCommand>(), {}, {}, kNotSupported},

      // Offload and mobile offload events.
      {"offload on", Transport::BLE, make<ZVMediaOffloadEnableCommand>(true), {}, {{0xF3, 0x7D, 0x08, 0x01}}},
      {"offload by default", Transport::BLE, make<ZVMediaOffloadEnableCommand>(), {}, {{0xF3, 0x7D, 0x08, 0x00}}},
      {"offload on", Transport::Control, make<ZVMediaOffloadEnableCommand>(true), {}, {}, kNotSupported},
      {"offload status", Transport::BLE, make<ZVMediaOffloadGetStatusCommand>(), {}, {{0xF5, 0x7E}}},
      {"offload status", Transport::Control, make<ZVMediaOffloadGetStatusCommand>(), {}, {}, kNotSupported},
      {"offload status", Transport::Legacy, make<ZVMediaOffloadGetStatusCommand>(), {}, {}, kNotSupported},
      {"mobile offload start", Transport::BLE, make<ZVMobileOffloadStartCommand>(), {}, {{0xF1, 0x7D, 0x08, 0x01}}},
      {"mobile offload power-on start", Transport::BLE, make<ZVMobileOffloadPowerOnStartCommand>(), {},
       {{0xF1, 0x7D, 0x08, 0x02}}},
      {"mobile offload stop", Transport::BLE, make<ZVMobileOffloadStopCommand>(), {}, {{0xF1, 0x7D, 0x08, 0x03}}},
      {"mobile offload stop", Transport::Control, make<ZVMobileOffloadStopCommand>(),
       {C "/zv/zvControl/command/system/notify_event?p=3"}},
      {"mobile offload start", Transport::Legacy, make<ZVMobileOffloadStartCommand>(), {}, {}, kNotSupported},
      {"mobile offload state", Transport::Control, make<ZVMobileOffloadGetStateCommand>(),
       {C "/zv/zvControl/command/mobile_offload/get_state"}},
      {"mobile offload state", Transport::Legacy, make<ZVMobileOffloadGetStateCommand>(), {}, {}, kNotSupported},
      {"new-media flag clear", Transport::BLE, make<ZVMobileOffloadNewMediaFlagClearCommand>(), {}, {{0xF1, 0x7C}}},
      {"new-media flag clear", Transport::Control, make<ZVMobileOffloadNewMediaFlagClearCommand>(),
       {C "/zv/zvControl/command/mobile_offload/clear_new_media_flag"}},

      // The update the camera downloads by itself.
      {"network update cancel", Transport::BLE, make<ZVNetworkFirmwareUpdateCommand>(uint64_t{2}), {},
       {{0xF1, 0x7A, 0x08, 0x02}}},
      {"network update forced", Transport::BLE, make<ZVNetworkFirmwareUpdateCommand>(uint64_t{6}), {},
       {{0xF1, 0x7A, 0x08, 0x06}}},
      {"network update", Transport::Legacy, make<ZVNetworkFirmwareUpdateCommand>(uint64_t{5}), {}, {}, kNotSupported},
      {"network update", Transport::Control, make<ZVNetworkFirmwareUpdateCommand>(uint64_t{5}), {}, {}, kNotSupported},

      // Camera info and HLS.
      {"camera info", Transport::BLE, make<ZVCameraInfoCommand>(), {}, {{0x3C}}},
      {"camera info", Transport::Control, make<ZVCameraInfoCommand>(), {C "/zv/zvControl/info"}},
      {"camera info", Transport::Legacy, make<ZVCameraInfoCommand>(), {}, {}, kNotSupported},
      {"HLS start", Transport::Legacy, make<ZVHLSStreamCommand>(true), {L "/camera/PV" T "&p=%02"}},
      {"HLS stop", Transport::Legacy, make<ZVHLSStreamCommand>(false), {L "/camera/PV" T "&p=%00"}},
      {"HLS", Transport::BLE, make<ZVHLSStreamCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE HLS stream not supported."}},
      {"HLS", Transport::Control, make<ZVHLSStreamCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "ZVControl HLS stream not supported."}},
      {"HLS playlist", Transport::Legacy, make<ZVHLSPlaylistFileGetCommand>(),
       {"raw http://10.5.5.9:8080/live/zodi.m3u8" T}},
      {"HLS playlist", Transport::BLE, make<ZVHLSPlaylistFileGetCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE HLS stream not supported."}},
      {"HLS playlist", Transport::Control, make<ZVHLSPlaylistFileGetCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "ZVControl HLS stream not supported."}},

      // The access point: switching, band, name and password.
      {"AP off", Transport::BLE, make<ZVWiFiAPControlCommand>(false), {}, {{0x17, 0x01, 0x00}}},
      {"AP on", Transport::Control, make<ZVWiFiAPControlCommand>(true),
       {C "/zv/zvControl/command/wireless/ap/control?p=1"}},
      {"AP off", Transport::Control, make<ZVWiFiAPControlCommand>(false),
       {C "/zv/zvControl/command/wireless/ap/control?p=0"}},
      {"AP on", Transport::Legacy, make<ZVWiFiAPControlCommand>(true), {}, {}, kNotSupported},
      {"band 0", Transport::BLE, make<ZVSelectWiFiBandCommand>(int64_t{0}), {}, {{0xF1, 0x7B, 0x08, 0x00}}},
      {"band 1", Transport::BLE, make<ZVSelectWiFiBandCommand>(int64_t{1}), {}, {{0xF1, 0x7B, 0x08, 0x01}}},
      {"band 2", Transport::BLE, make<ZVSelectWiFiBandCommand>(int64_t{2}), {}, {{0xF1, 0x7B, 0x08, 0x01}}},
      {"band 2", Transport::Control, make<ZVSelectWiFiBandCommand>(int64_t{2}),
       {C "/zv/zvControl/command/wireless/band/select?b=2"}},
      {"band 1", Transport::Legacy, make<ZVSelectWiFiBandCommand>(int64_t{1}), {}, {}, kNotSupported},
      {"configure v1", Transport::Control,
       make<ZVWifiConfigureV1Command>(std::string("My_Cam-01@home"), std::string("s3cret-pass")),
       {C "/zv/zvControl/command/wireless/ap/ssid?ssid=My_Cam-01%40home&pw=s3cret-pass"}},
      {"configure v1 with the factory password", Transport::Control,
       make<ZVWifiConfigureV1Command>(std::string("My_Cam-01"), std::string("zevezozor")), {}, {},
       Refusal{ZVSDKErrorCodeInvalidData, "WiFi credentials are invalid."}},
      {"configure v2", Transport::Control, make<ZVWifiConfigureV2Command>(std::string("Bo's cam 2")),
       {C "/zv/zvControl/command/wireless/ap/ssid?ssid=Bo%27s%20cam%202"}},
      {"configure v2 too short", Transport::Control, make<ZVWifiConfigureV2Command>(std::string("short")), {}, {},
       Refusal{ZVSDKErrorCodeInvalidData, "WiFi credentials are invalid."}},
      {"configure v2", Transport::Legacy, make<ZVWifiConfigureV2Command>(std::string("My_Cam-01")), {}, {},
       kNotSupported},

      // ---- Access-point enable, Bluetooth classic, pairing, cross-client association and client
      // info, beacons, sensors, sensor data.
      {"AP enable", Transport::Control, make<ZVWiFiAPEnableCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Protocol does not support enabling Wi-Fi."}},
      {"AP enable", Transport::Legacy, make<ZVWiFiAPEnableCommand>(), {}, {}, kNotSupported},
      {"BTC pair start", Transport::BLE, make<ZVPairBTCCommand>(uint64_t{1}), {}, {{0x03, 0x05, 0x08, 0x01}}},
      {"BTC pair 300, unchanged", Transport::BLE, make<ZVPairBTCCommand>(uint64_t{300}), {},
       {{0x03, 0x05, 0x08, 0xAC, 0x02}}},
      {"BTC disconnect", Transport::BLE, make<ZVConnectBTCCommand>(uint64_t{2}), {}, {{0x03, 0x07, 0x08, 0x02}}},
      {"BTC pair", Transport::Control, make<ZVPairBTCCommand>(uint64_t{1}), {}, {}, kNotSupported},
      {"BTC connect", Transport::Legacy, make<ZVConnectBTCCommand>(uint64_t{1}), {}, {}, kNotSupported},
      {"remote pair", Transport::Legacy, make<ZVPairToRCCommand>(), {L "/morvek/WI" T "&p=%03"}},
      {"remote pair", Transport::Control, make<ZVPairToRCCommand>(), {C "/zv/zvControl/command/wireless/rc/pair"}},
      {"remote pair", Transport::BLE, make<ZVPairToRCCommand>(), {}, {}, kNotSupported},
      {"remote switch", Transport::Legacy, make<ZVSwitchToRCCommand>(), {L "/morvek/WI" T "&p=%04"}},
      {"remote switch", Transport::Control, make<ZVSwitchToRCCommand>(), {C "/zv/zvControl/setting/63/2"}},
      {"remote cancel", Transport::Control, make<ZVCancelPairToRCCommand>(),
       {C "/zv/zvControl/command/wireless/rc/pair/cancel"}},
      {"remote cancel", Transport::Legacy, make<ZVCancelPairToRCCommand>(), {}, {}, kNotSupported},
      {"pairing complete", Transport::Control,
       make<ZVPairingCompleteCommand>(true, std::optional<std::string>("Ann's laptop")),
       {C "/zv/zvControl/command/wireless/pair/complete?success=1&deviceName=Ann%27s%20laptop"}},
      {"pairing failed without a name", Transport::Control,
       make<ZVPairingCompleteCommand>(false, std::optional<std::string>()),
       {C "/zv/zvControl/command/wireless/pair/complete?success=0&deviceName="}},
      {"pairing complete", Transport::BLE, make<ZVPairingCompleteCommand>(true, std::optional<std::string>("ab")), {},
       {{0x03, 0x01, 0x08, 0x00, 0x12, 0x02, 'a', 'b'}}},
      {"pairing failed", Transport::BLE, make<ZVPairingCompleteCommand>(false, std::optional<std::string>("ab")), {},
       {{0x03, 0x01, 0x08, 0x01, 0x12, 0x02, 'a', 'b'}}},
      {"pairing complete without a name", Transport::BLE,
       make<ZVPairingCompleteCommand>(true, std::optional<std::string>()), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"pairing complete", Transport::Legacy, make<ZVPairingCompleteCommand>(true, std::optional<std::string>("a")),
       {}, {}, kNotSupported},
      {"app pairing finish", Transport::Control, make<ZVPairToCameraCommand>(uint64_t{1}, uint64_t{42}),
       {"json https://172.20.110.51/zvPair?c=finish&pin=42&mode=1"}},
      {"app pairing start", Transport::Control, make<ZVPairToCameraCommand>(uint64_t{0}, uint64_t{7}),
       {"json https://172.20.110.51/zvPair?c=start&pin=7&mode=1"}},
      {"app pairing", Transport::BLE, make<ZVPairToCameraCommand>(uint64_t{0}, uint64_t{7}), {}, {}, kNotSupported},
      {"app pairing", Transport::Legacy, make<ZVPairToCameraCommand>(uint64_t{0}, uint64_t{7}), {}, {},
       kNotSupported},
      {"auth code", Transport::BLE, make<ZVCrossClientSetAuthCodeCommand>(std::optional<std::string>("abc")), {},
       {{0xF3, 0x7E, 0x0A, 0x03, 'a', 'b', 'c'}}},
      {"no auth code", Transport::BLE, make<ZVCrossClientSetAuthCodeCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "authcode parameter required"}},
      {"auth code", Transport::Control, make<ZVCrossClientSetAuthCodeCommand>(std::optional<std::string>("abc")),
       {}, {}, kNotSupported},
      {"associate u1", Transport::BLE,
       make<ZVCrossClientSetAssociatedStateCommand>(true, std::optional<std::string>("u1")), {},
       {{0xF3, 0x7F, 0x0A, 0x02, 'u', '1', 0x10, 0x01}}},
      {"dissociate u1", Transport::BLE,
       make<ZVCrossClientSetAssociatedStateCommand>(false, std::optional<std::string>("u1")), {},
       {{0xF3, 0x7F, 0x0A, 0x02, 'u', '1', 0x10, 0x00}}},
      {"associate nobody", Transport::BLE, make<ZVCrossClientSetAssociatedStateCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "identifier parameter required"}},
      {"association of nobody", Transport::BLE, make<ZVCrossClientGetAssociatedStateCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "identifier parameter required"}},
      {"association", Transport::Legacy,
       make<ZVCrossClientGetAssociatedStateCommand>(std::optional<std::string>("u1")), {}, {}, kNotSupported},
      {"client id", Transport::Control, make<ZVCrossClientGetClientIdCommand>(), {}, {}, kNotSupported},
      {"client info", Transport::BLE, make<ZVAnalyticsSetClientInfoCommand>(), {}, {{0xF1, 0x7E, 0x08, 0x01}}},
      {"client info", Transport::Control, make<ZVAnalyticsSetClientInfoCommand>(),
       {C "/zv/zvControl/command/set_client_info"}},
      {"client info", Transport::Legacy, make<ZVAnalyticsSetClientInfoCommand>(), {}, {}, kNotSupported},
      {"beacon set", Transport::Control,
       [] {
         return std::make_shared<ZVBeaconSetCommand>(
             ZVCameraBeacon::beaconWithUUID("e2c56db5-dffb-48d2-b060-d0f5a71096e0", 0, 0));
       },
       {C "/zv/zvControl/command/system/set_beacon?uuid=E2C56DB5-DFFB-48D2-B060-D0F5A71096E0&major=0&minor=0"}},
      {"beacon set without a beacon", Transport::Control, make<ZVBeaconSetCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Beacon required for request"}},
      {"beacon set without a minor", Transport::Control,
       [] {
         return std::make_shared<ZVBeaconSetCommand>(
             ZVCameraBeacon::beaconWithUUID("E2C56DB5-DFFB-48D2-B060-D0F5A71096E0", 1, std::nullopt));
       },
       {}, {}, Refusal{ZVSDKErrorCodeInvalidParameter, "Invalid/missing beacon components"}},
      {"beacon set with a bad UUID", Transport::Control,
       [] { return std::make_shared<ZVBeaconSetCommand>(ZVCameraBeacon::beaconWithUUID("not-a-uuid", 1, 2)); }, {},
       {}, Refusal{ZVSDKErrorCodeInvalidParameter, "Invalid/missing beacon components"}},
      {"beacon off", Transport::Control, make<ZVBeaconEnableCommand>(false),
       {C "/zv/zvControl/command/system/enable_beacon?p=0"}},
      {"beacon on", Transport::Control, make<ZVBeaconEnableCommand>(true),
       {C "/zv/zvControl/command/system/enable_beacon?p=1"}},
      {"beacon on", Transport::BLE, make<ZVBeaconEnableCommand>(true), {}, {}, kNotSupported},
      {"beacon on", Transport::Legacy, make<ZVBeaconEnableCommand>(true), {}, {}, kNotSupported},
      {"sensor scan start", Transport::Control, make<ZVBLESensorScanCommand>(int64_t{1}),
       {C "/zv/zvControl/command/ble/scan?p=1"}},
      {"sensor scan", Transport::BLE, make<ZVBLESensorScanCommand>(int64_t{1}), {}, {}, kNotSupported},
      {"sensor scan", Transport::Legacy, make<ZVBLESensorScanCommand>(int64_t{1}), {}, {}, kNotSupported},
      {"sensor pairing phase 0", Transport::Control, make<ZVBLESensorSetPairingPhaseCommand>(int64_t{0}),
       {C "/zv/zvControl/command/ble/pairing_phase?p=0"}},
      {"sensor pairing available", Transport::Control, make<ZVBLESensorPairingAvailableCommand>(),
       {C "/zv/zvControl/command/ble/pairing_available"}},
      {"sensor pair start", Transport::Control,
       [] {
         return std::make_shared<ZVBLESensorPairStartCommand>(std::make_shared<const ZVBLESensorScanResult>(
             "HR", "AA:BB:CC:DD:EE:FF", 1, -60, std::nullopt, std::nullopt));
       },
       {C "/zv/zvControl/command/ble/pair/start?device=AA%3ABB%3ACC%3ADD%3AEE%3AFF&address_type=1"}},
      {"sensor pair stop", Transport::Control,
       [] {
         return std::make_shared<ZVBLESensorPairStopCommand>(
             std::make_shared<const ZVBLESensorScanResult>("HR", "AA", 0, -60, std::nullopt, std::nullopt));
       },
       {C "/zv/zvControl/command/ble/pair/cancel?device=AA&address_type=0"}},
      {"sensor pair start without a result", Transport::Control, make<ZVBLESensorPairStartCommand>(nullptr), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Scan result parameter required"}},
      {"sensor pair stop without a result", Transport::Control, make<ZVBLESensorPairStopCommand>(nullptr), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Scan result parameter required"}},
      {"sensor pair status", Transport::Control, make<ZVBLESensorGetPairStatusCommand>(),
       {C "/zv/zvControl/command/ble/pair/status"}},
      {"sensor configure", Transport::Control,
       [] {
         return std::make_shared<ZVBLESensorWhitelistConfigureCommand>(
             std::make_shared<const ZVBLEPairedSensor>("HR", "AA", true, true, true), false);
       },
       {C "/zv/zvControl/command/ble/whitelist/configure?device=AA&auto_connect=0"}},
      {"sensor remove", Transport::Control,
       [] {
         return std::make_shared<ZVBLESensorWhitelistRemoveCommand>(
             std::make_shared<const ZVBLEPairedSensor>("HR", "AA", true, true, true));
       },
       {C "/zv/zvControl/command/ble/whitelist/configure?device=AA&remove=1"}},
      {"sensor configure without a sensor", Transport::Control,
       [] { return std::make_shared<ZVBLESensorWhitelistConfigureCommand>(nullptr, true); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Sensor parameter required"}},
      {"sensor remove without a sensor", Transport::Control, make<ZVBLESensorWhitelistRemoveCommand>(nullptr), {},
       {}, Refusal{ZVSDKErrorCodeInvalidParameter, "Sensor parameter required"}},
      {"sensor info without a sensor", Transport::Control, make<ZVBLESensorGetDeviceInfoCommand>(nullptr), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "Sensor parameter required"}},
      {"sensor auto-connect on", Transport::Control, make<ZVBLESensorSetAutoconnectCommand>(true),
       {C "/zv/zvControl/command/ble/configure?auto_connect=1"}},
      {"sensor auto-connect", Transport::Control, make<ZVBLESensorGetAutoconnectCommand>(),
       {C "/zv/zvControl/command/ble/configure"}},
      {"sensor data", Transport::BLE, make<ZVSendSensorDataCommand>(Bytes{0xAA, 0xBB}, uint64_t{2}), {},
       {{0x01, 0x03, 0x02, 0xAA, 0xBB}}},
      {"sensor data index cut to 8 bits", Transport::BLE, make<ZVSendSensorDataCommand>(Bytes{0xAA}, uint64_t{0x102}),
       {}, {{0x01, 0x02, 0x02, 0xAA}}},
      {"sensor data of 255 bytes", Transport::BLE, make<ZVSendSensorDataCommand>(Bytes(255, 0xAA), uint64_t{2}), {},
       {}, Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"sensor data", Transport::Control, make<ZVSendSensorDataCommand>(Bytes{0xAA}, uint64_t{2}), {}, {},
       kNotSupported},
      {"sensor device name", Transport::BLE, make<ZVRegisterSensorDeviceNameCommand>(std::string("abc"), uint64_t{1}),
       {}, {{0x02, 0x04, 0x01, 'a', 'b', 'c'}}},
      {"sensor device name of 255 bytes", Transport::BLE,
       make<ZVRegisterSensorDeviceNameCommand>(std::string(255, 'n'), uint64_t{1}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"sensor FOURCC", Transport::BLE,
       make<ZVRegisterSensorDataFOURCCCommand>(std::string("ACCL"), uint64_t{0}, uint64_t{1}, uint64_t{0x73},
                                               uint64_t{2}, uint64_t{3}, true),
       {}, {{0x03, 0x0A, 0x41, 0x43, 0x43, 0x4C, 0x00, 0x01, 0x73, 0x02, 0x03, 0x01}}},
      {"sensor FOURCC with more characters", Transport::BLE,
       make<ZVRegisterSensorDataFOURCCCommand>(std::string("GYROX"), uint64_t{1}, uint64_t{2}, uint64_t{3},
                                               uint64_t{4}, uint64_t{5}, false),
       {}, {{0x03, 0x0A, 'G', 'Y', 'R', 'O', 0x01, 0x02, 0x03, 0x04, 0x05, 0x00}}},
      {"sensor FOURCC of three", Transport::BLE,
       make<ZVRegisterSensorDataFOURCCCommand>(std::string("ACC"), uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{2},
                                               uint64_t{3}, true),
       {}, {}, Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"sensor FOURCC", Transport::Legacy,
       make<ZVRegisterSensorDataFOURCCCommand>(std::string("ACCL"), uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{2},
                                               uint64_t{3}, true),
       {}, {}, kNotSupported},
      // ---- end of the access-point enable to sensor data block.
  };
  return table;
}

#undef L
#undef LJ
#undef C
#undef T
#undef CR

using CommandRequestTableTest = CommandTest;

TEST_F(CommandRequestTableTest, EveryCommandSendsExactlyItsRequestOrRefuses) { expectRequestTable(cases()); }

TEST_F(CommandRequestTableTest, ARefusalWithoutCompletionSendsNothingAndCallsNothing) {
  ZVLTPStreamZvControlCommand command(true);
  command.executeWithBLECommandSender(ble, nullptr);
  command.executeWithLegacyCommandSender(legacy, nullptr);
  ZVSetModeGroupCommand(9).executeWithLegacyCommandSender(legacy, nullptr);
  settle();
  EXPECT_TRUE(client->requests().empty());
  EXPECT_TRUE(blePayloads().empty());
}

TEST_F(CommandRequestTableTest, ASettingWithoutSettingIsNoCommandAndWithoutOptionSendsZero) {
  EXPECT_FALSE(ZVSettingCommand::create(std::nullopt, 3));
  auto command = ZVSettingCommand::create(std::string("2"), std::nullopt);
  zvtest::CompletionRecorder done;
  command->executeWithZVControlCommandSender(control, done.block());
  EXPECT_EQ(client->urls(), std::vector<std::string>{"http://172.20.110.51:80/zv/zvControl/setting/2/0"});
}

}  // namespace
}  // namespace cmdtest
