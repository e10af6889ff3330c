/*
 * Lists the identifiers each kind of link can carry in two function-local static tables. Both
 * Wi-Fi entries are also in the BLE table, so a command Wi-Fi supports can move to BLE, while five
 * BLE entries have no Wi-Fi counterpart.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterConfig.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

const ZVCommandIdentifierTable& ZVStatusUpdaterConfig::supportedBLEStatusCommands() {
  static const ZVCommandIdentifierTable table{
      kZVCameraCommand_Status,
      kZVCameraCommand_MediaOffloadStatus,
      kZVCameraCommand_NetworkFirmwareUpdateStatus,
      kZVCameraCommand_LiveStreamStatus,
      kZVCameraCommand_WirelessPairBtcStatus,
      kZVCameraCommand_WirelessConnectBtcStatus,
      kZVCameraCommand_PresetStatus,
  };
  return table;
}

const ZVCommandIdentifierTable& ZVStatusUpdaterConfig::supportedWiFiStatusCommands() {
  static const ZVCommandIdentifierTable table{
      kZVCameraCommand_Status,
      kZVCameraCommand_PresetStatus,
  };
  return table;
}
