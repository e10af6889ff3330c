/*
 * Keeps the lists that decide which transport can carry a public camera command, and merges them
 * into one lookup set per transport. The BLE set and the HTTP control set each join the shared
 * list with a list of their own, while the legacy set comes from a single self-contained list.
 * ZVCommandSenderManager sends an advertised command only to a sender whose table takes its
 * identifier, so moving an identifier between lists changes its routing with no other edit. The
 * sets hold string views into constant identifiers, so they own no text and cannot dangle.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// Commands with both a BLE and an HTTP control API form.
constexpr std::string_view kBLEAndWiFiCommands[] = {
    kZVCameraCommand_NetworkNameId,
    kZVCameraCommand_Info,
    kZVCameraCommand_LocateId,
    kZVCameraCommand_MultishotCadrixResetToDefault,
    kZVCameraCommand_PhotoCadrixResetToDefault,
    kZVCameraCommand_PowerId,
    kZVCameraCommand_SetDateAndTimeId,
    kZVCameraCommand_ModeGroup,
    kZVCameraCommand_Mode,
    kZVCameraCommand_ChangeSetting,
    kZVCameraCommand_Shutter,
    kZVCameraCommand_TagMoment,
    kZVCameraCommand_VideoCadrixResetToDefault,
    kZVCameraCommand_ApControl,
    kZVCameraCommand_WirelessSetPowerPolicyV2,
    kZVCameraCommand_WirelessPairingComplete,
    kZVCameraCommand_AnalyticsSetClientInfo,
    kZVCameraCommand_MobileOffloadNewMediaFlagClear,
    kZVCameraCommand_MobileOffloadGetState,
    kZVCameraCommand_MobileOffloadStart,
    kZVCameraCommand_MobileOffloadPowerOnStart,
    kZVCameraCommand_MobileOffloadStop,
    kZVCameraCommand_WirelessSelectBand,
    kZVCameraCommand_SetWifiConfigV2,
    kZVCameraCommand_SetMode,
    kZVCameraCommand_CadrixResetToDefault,
    kZVCameraCommand_SetPreset,
    kZVCameraCommand_ZipflowSpeed1x,
    kZVCameraCommand_OnscreenShortcutsReset,
    kZVCameraCommand_CreatePreset,
    kZVCameraCommand_SetPresetOrder,
    kZVCameraCommand_RemovePreset,
    kZVCameraCommand_ResetPreset,
    kZVCameraCommand_ZipflowSpeedRamp,
    kZVCameraCommand_ZipflowSpeedRampActive,
};

// Entries here reach the BLE table alone. For example, when the camera advertises
// kZVCameraCommand_LiveStreamSetup but no BLE sender is registered, the manager finds no route,
// even with Wi-Fi preferred, and completes the command with the unsupported error. A command that
// gains an HTTP form belongs in the shared list instead.
constexpr std::string_view kBLEOnlyCommands[] = {
    kZVCameraCommand_CrossClientGetAssociationState,
    kZVCameraCommand_CrossClientGetClientId,
    kZVCameraCommand_CrossClientSetAssociationState,
    kZVCameraCommand_CrossClientSetAuthCode,
    kZVCameraCommand_MediaOffloadEnable,
    kZVCameraCommand_MediaOffloadGetStatus,
    kZVCameraCommand_NetworkStartApScan,
    kZVCameraCommand_NetworkGetApList,
    kZVCameraCommand_NetworkConnectExistingAp,
    kZVCameraCommand_NetworkConnectNewAp,
    kZVCameraCommand_NetworkConnectMfi,
    kZVCameraCommand_NetworkFwUpdate,
    kZVCameraCommand_WirelessPairBtc,
    kZVCameraCommand_LiveStreamSetup,
    kZVCameraCommand_SecureLiveStreamSetup,
    kZVCameraCommand_NetworkRelease,
    kZVCameraCommand_WirelessConnectBtc,
};

// Entries here reach the HTTP control table alone. The legacy sender does not read this list:
// kZVCameraCommand_MediaList works there because the legacy list names it again, while
// kZVCameraCommand_FactoryReset is absent there and so has no legacy route.
constexpr std::string_view kWiFiOnlyCommands[] = {
    kZVCameraCommand_AnalyticsFileGet,
    kZVCameraCommand_SensorGetAutoconnect,
    kZVCameraCommand_SensorGetPairStatus,
    kZVCameraCommand_SensorGetScanResults,
    kZVCameraCommand_SensorPairingAvailable,
    kZVCameraCommand_SensorPairStart,
    kZVCameraCommand_SensorPairStop,
    kZVCameraCommand_SensorScan,
    kZVCameraCommand_SensorSetAutoconnect,
    kZVCameraCommand_SensorSetPairingPhase,
    kZVCameraCommand_SensorWhitelist,
    kZVCameraCommand_SensorWhitelistDeviceInfo,
    kZVCameraCommand_SensorWhitelistConfigure,
    kZVCameraCommand_SensorWhitelistRemove,
    kZVCameraCommand_FwupdateDownloadFile,
    kZVCameraCommand_FwupdateDownloadCancel,
    kZVCameraCommand_FwupdateDownloadDone,
    kZVCameraCommand_FwupdateDownloadStart,
    kZVCameraCommand_SsidDelete,
    kZVCameraCommand_SsidList,
    kZVCameraCommand_SsidSave,
    kZVCameraCommand_SsidSelect,
    kZVCameraCommand_SsidScan,
    kZVCameraCommand_SessionList,
    kZVCameraCommand_MediaList,
    kZVCameraCommand_MediaMetadata,
    kZVCameraCommand_DeleteFileId,
    kZVCameraCommand_DeleteFileIdV3,
    kZVCameraCommand_DeleteFileGroup,
    kZVCameraCommand_DeleteLastFileId,
    kZVCameraCommand_Preview,
    kZVCameraCommand_PreviewV2,
    kZVCameraCommand_CancelPairWirelessRemoteId,
    kZVCameraCommand_DeleteAllFilesId,
    kZVCameraCommand_AnalyticsFileClear,
    kZVCameraCommand_FactoryReset,
    kZVCameraCommand_UseCurrentWirelessRemoteId,
    kZVCameraCommand_UseNewWirelessRemoteId,
    kZVCameraCommand_TagoraAddVideoPlaybackMoment,
    kZVCameraCommand_TagoraAddPhotoMoment,
    kZVCameraCommand_PairToCamera,
    kZVCameraCommand_ExposureSelectSet,
    kZVCameraCommand_ExposureSelectReset,
    kZVCameraCommand_MediaMetadataV4,
    kZVCameraCommand_BeaconGet,
    kZVCameraCommand_BeaconSet,
    kZVCameraCommand_BeaconEnable,
    kZVCameraCommand_DigitalZoomSet,
    kZVCameraCommand_MediaMetadataV5,
    kZVCameraCommand_MediaGetGlobalZvmf,
    kZVCameraCommand_CalibrationFileGet,
    kZVCameraCommand_MediaListEx,
    kZVCameraCommand_MediaGetAudioTrack,
    kZVCameraCommand_MediaGetTelemetryTrack,
    kZVCameraCommand_TurboModeEnable,
    kZVCameraCommand_FirmwareUpdateV2,
    kZVCameraCommand_SystemLogClear,
    kZVCameraCommand_SystemLogPrepare,
    kZVCameraCommand_SystemLogList,
    kZVCameraCommand_GeoCalibrationGet,
    kZVCameraCommand_Webcam,
};

// The legacy Cadrix reset has only a legacy form and is what a legacy camera is sent to reset its
// advanced settings, so the legacy sender carries it.
constexpr std::string_view kLegacyWiFiCommands[] = {
    kZVCameraCommand_FwupdateDownloadFile,
    kZVCameraCommand_FwupdateDownloadCancel,
    kZVCameraCommand_FwupdateDownloadDone,
    kZVCameraCommand_FwupdateDownloadStart,
    kZVCameraCommand_NetworkNameId,
    kZVCameraCommand_MediaList,
    kZVCameraCommand_MediaMetadata,
    kZVCameraCommand_DeleteFileId,
    kZVCameraCommand_DeleteAllFilesId,
    kZVCameraCommand_DeleteLastFileId,
    kZVCameraCommand_Preview,
    kZVCameraCommand_HLSStream,
    kZVCameraCommand_HLSPlaylistFileGet,
    kZVCameraCommand_LocateId,
    kZVCameraCommand_PowerId,
    kZVCameraCommand_SetDateAndTimeId,
    kZVCameraCommand_ModeGroup,
    kZVCameraCommand_Mode,
    kZVCameraCommand_ChangeSetting,
    kZVCameraCommand_Shutter,
    kZVCameraCommand_UseCurrentWirelessRemoteId,
    kZVCameraCommand_UseNewWirelessRemoteId,
    kZVCameraCommandLegacy_ResetCadrix,
};

}  // namespace

// Takes spans so that constant arrays of different lengths can be passed together without copying
// them first. The spans are used only during the call, and the returned set holds its own views.
ZVCommandIdentifierTable ZVCommandSenderConfig::tableOf(
    std::initializer_list<std::span<const std::string_view>> lists) {
  ZVCommandIdentifierTable table;
  // Inserting into a set drops repeats, so an identifier named in two of the given lists yields
  // one entry and the order of the lists does not matter.
  for (const auto& list : lists) table.insert(list.begin(), list.end());
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedBLECommands() {
  // A shared identifier such as kZVCameraCommand_Shutter lands both here and in the HTTP control
  // table. If the camera advertises it on both networks and both senders are registered, a route
  // without a preferred network picks BLE, because the manager tries BLE before Wi-Fi.
  static const ZVCommandIdentifierTable table = tableOf({kBLEAndWiFiCommands, kBLEOnlyCommands});
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedWiFiCommands() {
  // The initializer of a local static runs under the language's once-only guarantee, so two
  // threads making the first call together still get the same finished set. Returning a reference
  // keeps later lookups free of copying.
  static const ZVCommandIdentifierTable table = tableOf({kBLEAndWiFiCommands, kWiFiOnlyCommands});
  return table;
}

const ZVCommandIdentifierTable& ZVCommandSenderConfig::supportedLegacyWiFiCommands() {
  // The shared list is left out on purpose: a command with an HTTP control form need not have a
  // legacy one. kZVCameraCommand_SetPreset, for instance, is missing here, and a shared command
  // the legacy sender must carry has to be repeated in the legacy list.
  static const ZVCommandIdentifierTable table = tableOf({kLegacyWiFiCommands});
  return table;
}
