#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalLegacyBLECommands() {
  static const ZVCommandIdentifierTable table{
      kZVCameraCommand_WiFiEnable, kZVCameraCommand_GetWiFiSettings,
  };
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalBLECommands() {
  static const ZVCommandIdentifierTable table = [] {
    ZVCommandIdentifierTable t = supportedInternalLegacyBLECommands();
    t.insert({
        kZVCameraCommand_Init, kZVCameraCommand_SetCSI, kZVCameraCommand_RegisterSensorDeviceName,
        kZVCameraCommand_RegisterSensorDataFOURCC, kZVCameraCommand_SendSensorData,
    });
    return t;
  }();
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalWiFiCommands() {
  static const ZVCommandIdentifierTable table{
      kZVCameraCommand_Init, kZVCameraCommand_ChangeSetting, kZVCameraCommand_LiveStreamKeepAlive,
      kZVCameraCommand_MediaThumbnailURL, kZVCameraCommand_MediaLowResolutionURL,
      kZVCameraCommand_MediaHighResolutionURL, kZVCameraCommand_PairToCamera,
      kZVCameraCommand_GetWiFiSettings,
  };
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedInternalLegacyWiFiCommands() {
  static const ZVCommandIdentifierTable table{
      kZVCameraCommand_Init, kZVCameraCommand_ChangeSetting, kZVCameraCommand_LiveStreamKeepAlive,
      kZVCameraCommand_MediaThumbnailURL, kZVCameraCommand_MediaLowResolutionURL,
      kZVCameraCommand_MediaHighResolutionURL, kZVCameraCommand_GetWiFiSettings,
      kZVCameraCommand_GetMorvekPassword,
  };
  return table;
}
