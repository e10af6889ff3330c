/*
 * Builds the tables of commands the SDK issues on its own, one for each of four transport
 * variants. Each table joins the short lists below, so a command shared by two transports is
 * written once.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"

namespace {

// Goes into both BLE tables, so an addition here reaches legacy and current BLE alike.
constexpr std::string_view kInternalLegacyBLECommands[] = {
    kZVCameraCommand_WiFiEnable,
    kZVCameraCommand_GetWiFiSettings,
};

// Added to the legacy list for current BLE, giving 2 + 5 = 7 commands.
constexpr std::string_view kInternalBLEOnlyCommands[] = {
    kZVCameraCommand_Init,
    kZVCameraCommand_SetCSI,
    kZVCameraCommand_RegisterSensorDeviceName,
    kZVCameraCommand_RegisterSensorDataFOURCC,
    kZVCameraCommand_SendSensorData,
};

// What the SDK sends on its own over either HTTP transport.
constexpr std::string_view kInternalHTTPCommands[] = {
    kZVCameraCommand_Init,
    kZVCameraCommand_ChangeSetting,
    kZVCameraCommand_LiveStreamKeepAlive,
    kZVCameraCommand_MediaThumbnailURL,
    kZVCameraCommand_MediaLowResolutionURL,
    kZVCameraCommand_MediaHighResolutionURL,
    kZVCameraCommand_GetWiFiSettings,
};

// Each HTTP table is the 7 shared commands plus its own single one, 8 in all.
constexpr std::string_view kInternalWiFiOnlyCommands[] = {kZVCameraCommand_PairToCamera};
constexpr std::string_view kInternalLegacyWiFiOnlyCommands[] = {kZVCameraCommand_GetMorvekPassword};

}  // namespace

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalLegacyBLECommands() {
  // A function-local static is built on the first call, safely even with several threads, and the
  // returned reference stays valid afterwards.
  static const ZVCommandIdentifierTable table = tableOf({kInternalLegacyBLECommands});
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalBLECommands() {
  static const ZVCommandIdentifierTable table = tableOf({kInternalLegacyBLECommands, kInternalBLEOnlyCommands});
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalWiFiCommands() {
  static const ZVCommandIdentifierTable table = tableOf({kInternalHTTPCommands, kInternalWiFiOnlyCommands});
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalLegacyWiFiCommands() {
  static const ZVCommandIdentifierTable table = tableOf({kInternalHTTPCommands, kInternalLegacyWiFiOnlyCommands});
  return table;
}
