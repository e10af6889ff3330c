/*
 * Gives one named constant to each camera command, so that code refers to a command by a C++ name
 * and its raw text is written in one place. Each constant is a view of a string literal, which
 * lives as long as the program, so a table may hold the views without owning or copying the text.
 * As inline constexpr objects they can be used in other compile-time arrays, and one definition
 * serves every source file that includes them. Apart from the legacy entry at the end, the list is
 * sorted by constant name, ignoring case, and not by value. Nothing here tells which transport
 * carries a command; that is the business of the support tables.
 */
#pragma once
// Identifiers of the camera's commands. They key the camera's advertised command list, the
// transports' support tables and the state gate, which all meet on the string: the values are
// what cameras advertise and must not change. Most values spell the name in upper case with
// underscores between its words; those that do not are written as cameras send them.

#include <string_view>

inline constexpr std::string_view kZVCameraCommand_AnalyticsFileClear = "ZVCAMERA_ANALYTICS_FILE_CLEAR";
inline constexpr std::string_view kZVCameraCommand_AnalyticsFileGet = "ZVCAMERA_ANALYTICS_FILE_GET";
inline constexpr std::string_view kZVCameraCommand_AnalyticsSetClientInfo = "ZVCAMERA_ANALYTICS_SET_CLIENT_INFO";
// AP here and APP in the next entry differ by one letter. Both constants have the same type, so
// mixing them up compiles without a word.
inline constexpr std::string_view kZVCameraCommand_ApControl = "ZVCAMERA_AP_CONTROL";
inline constexpr std::string_view kZVCameraCommand_AppPowerOnStart = "ZVCAMERA_APP_POWER_ON_START";
// The closing _ID is part of the string and follows no fixed rule: DeleteFileId has it and
// DeleteFileGroup does not. Copy the spelling from the entry instead of building it.
inline constexpr std::string_view kZVCameraCommand_BatteryLevelId = "ZVCAMERA_BATTERY_LEVEL_ID";
inline constexpr std::string_view kZVCameraCommand_BeaconEnable = "ZVCAMERA_BEACON_ENABLE";
inline constexpr std::string_view kZVCameraCommand_BeaconGet = "ZVCAMERA_BEACON_GET";
inline constexpr std::string_view kZVCameraCommand_BeaconSet = "ZVCAMERA_BEACON_SET";
inline constexpr std::string_view kZVCameraCommand_CadrixAudioURL = "ZVCAMERA_CADRIX_AUDIO_URL";
// The multishot, photo and video entries further down end in this same CADRIX_RESET_TO_DEFAULT.
// They are four separate keys, so a table that lists one of them does not thereby list the others.
inline constexpr std::string_view kZVCameraCommand_CadrixResetToDefault = "ZVCAMERA_CADRIX_RESET_TO_DEFAULT";
inline constexpr std::string_view kZVCameraCommand_CalibrationFileGet = "ZVCAMERA_CALIBRATION_FILE_GET";
// Differs from the next entry only by the word REMOTE; the two are separate keys, and support for
// one says nothing about the other.
inline constexpr std::string_view kZVCameraCommand_CancelPairWirelessId = "ZVCAMERA_CANCEL_PAIR_WIRELESS_ID";
inline constexpr std::string_view kZVCameraCommand_CancelPairWirelessRemoteId =
    "ZVCAMERA_CANCEL_PAIR_WIRELESS_REMOTE_ID";
// Listed among the SDK's internal commands for both HTTP transports and for neither BLE table.
inline constexpr std::string_view kZVCameraCommand_ChangeSetting = "ZVCAMERA_CHANGE_SETTING";
inline constexpr std::string_view kZVCameraCommand_CreatePreset = "ZVCAMERA_CREATE_PRESET";
inline constexpr std::string_view kZVCameraCommand_CrossClientGetAssociationState =
    "ZVCAMERA_CROSS_CLIENT_GET_ASSOCIATION_STATE";
inline constexpr std::string_view kZVCameraCommand_CrossClientGetClientId = "ZVCAMERA_CROSS_CLIENT_GET_CLIENT_ID";
inline constexpr std::string_view kZVCameraCommand_CrossClientSetAssociationState =
    "ZVCAMERA_CROSS_CLIENT_SET_ASSOCIATION_STATE";
inline constexpr std::string_view kZVCameraCommand_CrossClientSetAuthCode = "ZVCAMERA_CROSS_CLIENT_SET_AUTH_CODE";
inline constexpr std::string_view kZVCameraCommand_DeleteAllFilesId = "ZVCAMERA_DELETE_ALL_FILES_ID";
inline constexpr std::string_view kZVCameraCommand_DeleteFileGroup = "ZVCAMERA_DELETE_FILE_GROUP";
// This value is also the beginning of the V2 and V3 values below, so identifiers must be compared
// whole: a prefix test for ZVCAMERA_DELETE_FILE_ID would accept all three.
inline constexpr std::string_view kZVCameraCommand_DeleteFileId = "ZVCAMERA_DELETE_FILE_ID";
inline constexpr std::string_view kZVCameraCommand_DeleteFileIdV2 = "ZVCAMERA_DELETE_FILE_ID_V2";
inline constexpr std::string_view kZVCameraCommand_DeleteFileIdV3 = "ZVCAMERA_DELETE_FILE_ID_V3";
inline constexpr std::string_view kZVCameraCommand_DeleteLastFileId = "ZVCAMERA_DELETE_LAST_FILE_ID";
inline constexpr std::string_view kZVCameraCommand_DigitalZoomSet = "ZVCAMERA_DIGITAL_ZOOM_SET";
// The 360 stands before SET, not at the end, so this is not the ExposureSelectSet value with a
// suffix added.
inline constexpr std::string_view kZVCameraCommand_ExposureSelect360Set = "ZVCAMERA_EXPOSURE_SELECT_360_SET";
inline constexpr std::string_view kZVCameraCommand_ExposureSelectReset = "ZVCAMERA_EXPOSURE_SELECT_RESET";
inline constexpr std::string_view kZVCameraCommand_ExposureSelectSet = "ZVCAMERA_EXPOSURE_SELECT_SET";
inline constexpr std::string_view kZVCameraCommand_FactoryReset = "ZVCAMERA_FACTORY_RESET";
// The list holds no entry without the V2, so there is no older key here to fall back to.
inline constexpr std::string_view kZVCameraCommand_FirmwareUpdateV2 = "ZVCAMERA_FIRMWARE_UPDATE_V2";
// FWUPDATE is one word in the four download entries, while NetworkFwUpdate below sends FW_UPDATE
// as two. Searching for one spelling misses the other.
inline constexpr std::string_view kZVCameraCommand_FwupdateDownloadCancel = "ZVCAMERA_FWUPDATE_DOWNLOAD_CANCEL";
inline constexpr std::string_view kZVCameraCommand_FwupdateDownloadDone = "ZVCAMERA_FWUPDATE_DOWNLOAD_DONE";
inline constexpr std::string_view kZVCameraCommand_FwupdateDownloadFile = "ZVCAMERA_FWUPDATE_DOWNLOAD_FILE";
inline constexpr std::string_view kZVCameraCommand_FwupdateDownloadStart = "ZVCAMERA_FWUPDATE_DOWNLOAD_START";
inline constexpr std::string_view kZVCameraCommand_Generic = "ZVCAMERA_GENERIC";
inline constexpr std::string_view kZVCameraCommand_GeoCalibrationGet = "ZVCAMERA_GEO_CALIBRATION_GET";
// Of the internal tables, only the one for legacy HTTP lists this command.
inline constexpr std::string_view kZVCameraCommand_GetMorvekPassword = "ZVCAMERA_GET_MORVEK_PASSWORD";
// Constant names mix Wifi and WiFi, but the values write WIFI as one word in either case, never
// WI_FI.
inline constexpr std::string_view kZVCameraCommand_GetWifiConfig = "ZVCAMERA_GET_WIFI_CONFIG";
// The one command that all four internal tables hold, so the SDK can issue it on its own over
// either BLE or HTTP variant.
inline constexpr std::string_view kZVCameraCommand_GetWiFiSettings = "ZVCAMERA_GET_WIFI_SETTINGS";
inline constexpr std::string_view kZVCameraCommand_HLSPlaylistFileGet = "ZVCAMERA_HLS_PLAYLIST_FILE_GET";
// The value ends in STREAMING although the constant says Stream; deriving it from the name would
// give a key that does not match.
inline constexpr std::string_view kZVCameraCommand_HLSStream = "ZVCAMERA_HLS_STREAMING";
// Also the beginning of the InfoVersionId value, which is a different command.
inline constexpr std::string_view kZVCameraCommand_Info = "ZVCAMERA_INFO";
inline constexpr std::string_view kZVCameraCommand_InfoVersionId = "ZVCAMERA_INFO_VERSION_ID";
// Sent internally over BLE and both HTTP transports, but absent from the legacy BLE table.
inline constexpr std::string_view kZVCameraCommand_Init = "ZVCAMERA_INIT";
// Of the live stream entries, this is the one in the internal HTTP tables; setup and status are
// not listed there.
inline constexpr std::string_view kZVCameraCommand_LiveStreamKeepAlive = "ZVCAMERA_LIVE_STREAM_KEEP_ALIVE";
inline constexpr std::string_view kZVCameraCommand_LiveStreamSetup = "ZVCAMERA_LIVE_STREAM_SETUP";
inline constexpr std::string_view kZVCameraCommand_LiveStreamStatus = "ZVCAMERA_LIVE_STREAM_STATUS";
inline constexpr std::string_view kZVCameraCommand_LocateId = "ZVCAMERA_LOCATE_ID";
inline constexpr std::string_view kZVCameraCommand_MediaGetAudioTrack = "ZVCAMERA_MEDIA_GET_AUDIO_TRACK";
inline constexpr std::string_view kZVCameraCommand_MediaGetGlobalZvmf = "ZVCAMERA_MEDIA_GET_GLOBAL_ZVMF";
inline constexpr std::string_view kZVCameraCommand_MediaGetTelemetryTrack = "ZVCAMERA_MEDIA_GET_TELEMETRY_TRACK";
// This, the low resolution URL and the thumbnail URL are in the internal tables of both HTTP
// transports. The RAW photo URL is not, so it cannot be assumed to travel with them.
inline constexpr std::string_view kZVCameraCommand_MediaHighResolutionURL = "ZVCAMERA_MEDIA_HIGH_RESOLUTION_URL";
// The plain, EX and V4 forms are three keys, and the plain one begins the other two. The version
// suffixes have gaps, here no V2 or V3, so a key must not be made by counting up.
inline constexpr std::string_view kZVCameraCommand_MediaList = "ZVCAMERA_MEDIA_LIST";
inline constexpr std::string_view kZVCameraCommand_MediaListEx = "ZVCAMERA_MEDIA_LIST_EX";
inline constexpr std::string_view kZVCameraCommand_MediaListV4 = "ZVCAMERA_MEDIA_LIST_V4";
inline constexpr std::string_view kZVCameraCommand_MediaLowResolutionURL = "ZVCAMERA_MEDIA_LOW_RESOLUTION_URL";
// As with the media list, the plain value begins the V4 and V5 ones, and each form has to be
// looked up by its full string.
inline constexpr std::string_view kZVCameraCommand_MediaMetadata = "ZVCAMERA_MEDIA_METADATA";
inline constexpr std::string_view kZVCameraCommand_MediaMetadataV4 = "ZVCAMERA_MEDIA_METADATA_V4";
inline constexpr std::string_view kZVCameraCommand_MediaMetadataV5 = "ZVCAMERA_MEDIA_METADATA_V5";
inline constexpr std::string_view kZVCameraCommand_MediaOffloadEnable = "ZVCAMERA_MEDIA_OFFLOAD_ENABLE";
// Easily confused with the next entry, which lacks GET. They are different strings, and using one
// for the other fails only at run time, when the lookup does not match.
inline constexpr std::string_view kZVCameraCommand_MediaOffloadGetStatus = "ZVCAMERA_MEDIA_OFFLOAD_GET_STATUS";
inline constexpr std::string_view kZVCameraCommand_MediaOffloadStatus = "ZVCAMERA_MEDIA_OFFLOAD_STATUS";
inline constexpr std::string_view kZVCameraCommand_MediaSelectiveOffload = "ZVCAMERA_MEDIA_SELECTIVE_OFFLOAD";
inline constexpr std::string_view kZVCameraCommand_MediaThumbnailURL = "ZVCAMERA_MEDIA_THUMBNAIL_URL";
// The mobile offload entries form a family apart from the media offload ones above, and ask for
// STATE where those say STATUS.
inline constexpr std::string_view kZVCameraCommand_MobileOffloadGetState = "ZVCAMERA_MOBILE_OFFLOAD_GET_STATE";
inline constexpr std::string_view kZVCameraCommand_MobileOffloadNewMediaFlagClear =
    "ZVCAMERA_MOBILE_OFFLOAD_NEW_MEDIA_FLAG_CLEAR";
inline constexpr std::string_view kZVCameraCommand_MobileOffloadPowerOnStart = "ZVCAMERA_MOBILE_OFFLOAD_POWER_ON_START";
inline constexpr std::string_view kZVCameraCommand_MobileOffloadStart = "ZVCAMERA_MOBILE_OFFLOAD_START";
inline constexpr std::string_view kZVCameraCommand_MobileOffloadStop = "ZVCAMERA_MOBILE_OFFLOAD_STOP";
// The names and values are crossed here: Mode stands for SUBMODE, and the next constant,
// ModeGroup, stands for MODE. A camera that advertises ZVCAMERA_MODE therefore matches ModeGroup
// and not Mode. Correcting either value to fit its name would make it match the wrong command.
inline constexpr std::string_view kZVCameraCommand_Mode = "ZVCAMERA_SUBMODE";
inline constexpr std::string_view kZVCameraCommand_ModeGroup = "ZVCAMERA_MODE";
inline constexpr std::string_view kZVCameraCommand_MultishotCadrixResetToDefault =
    "ZVCAMERA_MULTISHOT_CADRIX_RESET_TO_DEFAULT";
inline constexpr std::string_view kZVCameraCommand_NetworkConnectExistingAp = "ZVCAMERA_NETWORK_CONNECT_EXISTING_AP";
inline constexpr std::string_view kZVCameraCommand_NetworkConnectMfi = "ZVCAMERA_NETWORK_CONNECT_MFI";
inline constexpr std::string_view kZVCameraCommand_NetworkConnectNewAp = "ZVCAMERA_NETWORK_CONNECT_NEW_AP";
inline constexpr std::string_view kZVCameraCommand_NetworkDeleteAp = "ZVCAMERA_NETWORK_DELETE_AP";
// Spells out FIRMWARE, while the related NetworkFwUpdate just below shortens it to FW.
inline constexpr std::string_view kZVCameraCommand_NetworkFirmwareUpdateStatus =
    "ZVCAMERA_NETWORK_FIRMWARE_UPDATE_STATUS";
inline constexpr std::string_view kZVCameraCommand_NetworkFwUpdate = "ZVCAMERA_NETWORK_FW_UPDATE";
inline constexpr std::string_view kZVCameraCommand_NetworkGetApList = "ZVCAMERA_NETWORK_GET_AP_LIST";
inline constexpr std::string_view kZVCameraCommand_NetworkGetCapabilities = "ZVCAMERA_NETWORK_GET_CAPABILITIES";
inline constexpr std::string_view kZVCameraCommand_NetworkNameId = "ZVCAMERA_NETWORK_NAME_ID";
inline constexpr std::string_view kZVCameraCommand_NetworkRelease = "ZVCAMERA_NETWORK_RELEASE";
inline constexpr std::string_view kZVCameraCommand_NetworkStartApScan = "ZVCAMERA_NETWORK_START_AP_SCAN";
inline constexpr std::string_view kZVCameraCommand_NetworkVersionId = "ZVCAMERA_NETWORK_VERSION_ID";
inline constexpr std::string_view kZVCameraCommand_OnscreenShortcutsReset = "ZVCAMERA_ONSCREEN_SHORTCUTS_RESET";
// The value puts the words in another order, CAMERA_PAIR, and drops the To. Among the internal
// tables, only the one for the non-legacy HTTP transport lists it.
inline constexpr std::string_view kZVCameraCommand_PairToCamera = "ZVCAMERA_CAMERA_PAIR";
inline constexpr std::string_view kZVCameraCommand_PhotoCadrixResetToDefault = "ZVCAMERA_PHOTO_CADRIX_RESET_TO_DEFAULT";
inline constexpr std::string_view kZVCameraCommand_PowerId = "ZVCAMERA_POWER_ID";
inline constexpr std::string_view kZVCameraCommand_PresetStatus = "ZVCAMERA_PRESET_STATUS";
// The shortest of five related keys and the beginning of the other four: ENABLED, LEGACY, V2 and
// V3. A prefix match would take any of them for this one.
inline constexpr std::string_view kZVCameraCommand_Preview = "ZVCAMERA_PREVIEW";
inline constexpr std::string_view kZVCameraCommand_PreviewEnabled = "ZVCAMERA_PREVIEW_ENABLED";
inline constexpr std::string_view kZVCameraCommand_PreviewLegacy = "ZVCAMERA_PREVIEW_LEGACY";
inline constexpr std::string_view kZVCameraCommand_PreviewV2 = "ZVCAMERA_PREVIEW_V2";
inline constexpr std::string_view kZVCameraCommand_PreviewV3 = "ZVCAMERA_PREVIEW_V3";
inline constexpr std::string_view kZVCameraCommand_RAWPhotoURL = "ZVCAMERA_RAW_PHOTO_URL";
inline constexpr std::string_view kZVCameraCommand_RcPair = "ZVCAMERA_RC_PAIR";
// FOURCC stays one word, as in the constant. Together with the device name entry and
// SendSensorData it is in the internal BLE table, but not in the legacy BLE one.
inline constexpr std::string_view kZVCameraCommand_RegisterSensorDataFOURCC = "ZVCAMERA_REGISTER_SENSOR_DATA_FOURCC";
inline constexpr std::string_view kZVCameraCommand_RegisterSensorDeviceName = "ZVCAMERA_REGISTER_SENSOR_DEVICE_NAME";
inline constexpr std::string_view kZVCameraCommand_RemovePreset = "ZVCAMERA_REMOVE_PRESET";
inline constexpr std::string_view kZVCameraCommand_ResetPreset = "ZVCAMERA_RESET_PRESET";
inline constexpr std::string_view kZVCameraCommand_SdcardCapacityId = "ZVCAMERA_SDCARD_CAPACITY_ID";
inline constexpr std::string_view kZVCameraCommand_SdcardGetId = "ZVCAMERA_SDCARD_GET_ID";
// Contains the words of LiveStreamSetup but is a key of its own; a table has to list both if a
// transport carries both.
inline constexpr std::string_view kZVCameraCommand_SecureLiveStreamSetup = "ZVCAMERA_SECURE_LIVE_STREAM_SETUP";
inline constexpr std::string_view kZVCameraCommand_SendSensorData = "ZVCAMERA_SEND_SENSOR_DATA";
inline constexpr std::string_view kZVCameraCommand_SensorGetAutoconnect = "ZVCAMERA_SENSOR_GET_AUTOCONNECT";
inline constexpr std::string_view kZVCameraCommand_SensorGetPairStatus = "ZVCAMERA_SENSOR_GET_PAIR_STATUS";
inline constexpr std::string_view kZVCameraCommand_SensorGetScanResults = "ZVCAMERA_SENSOR_GET_SCAN_RESULTS";
inline constexpr std::string_view kZVCameraCommand_SensorPairingAvailable = "ZVCAMERA_SENSOR_PAIRING_AVAILABLE";
inline constexpr std::string_view kZVCameraCommand_SensorPairStart = "ZVCAMERA_SENSOR_PAIR_START";
inline constexpr std::string_view kZVCameraCommand_SensorPairStop = "ZVCAMERA_SENSOR_PAIR_STOP";
inline constexpr std::string_view kZVCameraCommand_SensorScan = "ZVCAMERA_SENSOR_SCAN";
inline constexpr std::string_view kZVCameraCommand_SensorSetAutoconnect = "ZVCAMERA_SENSOR_SET_AUTOCONNECT";
inline constexpr std::string_view kZVCameraCommand_SensorSetPairingPhase = "ZVCAMERA_SENSOR_SET_PAIRING_PHASE";
// Begins the values of the three entries that follow, so this one too needs a whole-string
// comparison.
inline constexpr std::string_view kZVCameraCommand_SensorWhitelist = "ZVCAMERA_SENSOR_WHITELIST";
inline constexpr std::string_view kZVCameraCommand_SensorWhitelistConfigure = "ZVCAMERA_SENSOR_WHITELIST_CONFIGURE";
inline constexpr std::string_view kZVCameraCommand_SensorWhitelistDeviceInfo = "ZVCAMERA_SENSOR_WHITELIST_DEVICE_INFO";
inline constexpr std::string_view kZVCameraCommand_SensorWhitelistRemove = "ZVCAMERA_SENSOR_WHITELIST_REMOVE";
inline constexpr std::string_view kZVCameraCommand_SessionList = "ZVCAMERA_SESSION_LIST";
// The constant names only the setting half, while the value is GET_SET_CSI. No separate entry for
// getting exists in this list. It is an internal command of the BLE table.
inline constexpr std::string_view kZVCameraCommand_SetCSI = "ZVCAMERA_GET_SET_CSI";
inline constexpr std::string_view kZVCameraCommand_SetDateAndTimeId = "ZVCAMERA_SET_DATE_AND_TIME_ID";
// Spelled just as its name says; the crossing of Mode and ModeGroup does not carry over to this
// entry.
inline constexpr std::string_view kZVCameraCommand_SetMode = "ZVCAMERA_SET_MODE";
inline constexpr std::string_view kZVCameraCommand_SetPreset = "ZVCAMERA_SET_PRESET";
inline constexpr std::string_view kZVCameraCommand_SetPresetOrder = "ZVCAMERA_SET_PRESET_ORDER";
// The V2 form below is a separate key that begins with this one.
inline constexpr std::string_view kZVCameraCommand_SetWifiConfig = "ZVCAMERA_SET_WIFI_CONFIG";
inline constexpr std::string_view kZVCameraCommand_SetWifiConfigV2 = "ZVCAMERA_SET_WIFI_CONFIG_V2";
inline constexpr std::string_view kZVCameraCommand_Shutter = "ZVCAMERA_SHUTTER";
inline constexpr std::string_view kZVCameraCommand_Sleep = "ZVCAMERA_SLEEP";
inline constexpr std::string_view kZVCameraCommand_SsidDelete = "ZVCAMERA_SSID_DELETE";
inline constexpr std::string_view kZVCameraCommand_SsidList = "ZVCAMERA_SSID_LIST";
inline constexpr std::string_view kZVCameraCommand_SsidSave = "ZVCAMERA_SSID_SAVE";
inline constexpr std::string_view kZVCameraCommand_SsidScan = "ZVCAMERA_SSID_SCAN";
inline constexpr std::string_view kZVCameraCommand_SsidSelect = "ZVCAMERA_SSID_SELECT";
inline constexpr std::string_view kZVCameraCommand_Status = "ZVCAMERA_STATUS";
inline constexpr std::string_view kZVCameraCommand_SystemLogClear = "ZVCAMERA_SYSTEM_LOG_CLEAR";
inline constexpr std::string_view kZVCameraCommand_SystemLogList = "ZVCAMERA_SYSTEM_LOG_LIST";
inline constexpr std::string_view kZVCameraCommand_SystemLogPrepare = "ZVCAMERA_SYSTEM_LOG_PREPARE";
// The Tagora entries below share the letters TAG with this value but are otherwise unrelated
// strings.
inline constexpr std::string_view kZVCameraCommand_TagMoment = "ZVCAMERA_TAG_MOMENT";
inline constexpr std::string_view kZVCameraCommand_TagoraAddPhotoMoment = "ZVCAMERA_TAGORA_ADD_PHOTO_MOMENT";
inline constexpr std::string_view kZVCameraCommand_TagoraAddVideoPlaybackMoment =
    "ZVCAMERA_TAGORA_ADD_VIDEO_PLAYBACK_MOMENT";
inline constexpr std::string_view kZVCameraCommand_TagoraRemovePhotoMoment = "ZVCAMERA_TAGORA_REMOVE_PHOTO_MOMENT";
inline constexpr std::string_view kZVCameraCommand_TagoraRemoveVideoPlaybackMoment =
    "ZVCAMERA_TAGORA_REMOVE_VIDEO_PLAYBACK_MOMENT";
inline constexpr std::string_view kZVCameraCommand_TurboModeEnable = "ZVCAMERA_TURBO_MODE_ENABLE";
inline constexpr std::string_view kZVCameraCommand_UseCurrentWirelessRemoteId =
    "ZVCAMERA_USE_CURRENT_WIRELESS_REMOTE_ID";
inline constexpr std::string_view kZVCameraCommand_UseNewWirelessRemoteId = "ZVCAMERA_USE_NEW_WIRELESS_REMOTE_ID";
inline constexpr std::string_view kZVCameraCommand_VideoCadrixResetToDefault = "ZVCAMERA_VIDEO_CADRIX_RESET_TO_DEFAULT";
inline constexpr std::string_view kZVCameraCommand_Webcam = "ZVCAMERA_WEBCAM";
// An internal command of both BLE tables and of neither HTTP table.
inline constexpr std::string_view kZVCameraCommand_WiFiEnable = "ZVCAMERA_WIFI_ENABLE";
inline constexpr std::string_view kZVCameraCommand_WifiPushNotificationEnabled =
    "ZVCAMERA_WIFI_PUSH_NOTIFICATION_ENABLED";
inline constexpr std::string_view kZVCameraCommand_WirelessConnectBtc = "ZVCAMERA_WIRELESS_CONNECT_BTC";
inline constexpr std::string_view kZVCameraCommand_WirelessConnectBtcStatus = "ZVCAMERA_WIRELESS_CONNECT_BTC_STATUS";
// Getting and setting the power policy each have a plain and a V2 key, four in all, so a change of
// version has to be made on both sides.
inline constexpr std::string_view kZVCameraCommand_WirelessGetPowerPolicy = "ZVCAMERA_WIRELESS_GET_POWER_POLICY";
inline constexpr std::string_view kZVCameraCommand_WirelessGetPowerPolicyV2 = "ZVCAMERA_WIRELESS_GET_POWER_POLICY_V2";
inline constexpr std::string_view kZVCameraCommand_WirelessPairBtc = "ZVCAMERA_WIRELESS_PAIR_BTC";
inline constexpr std::string_view kZVCameraCommand_WirelessPairBtcStatus = "ZVCAMERA_WIRELESS_PAIR_BTC_STATUS";
inline constexpr std::string_view kZVCameraCommand_WirelessPairingComplete = "ZVCAMERA_WIRELESS_PAIRING_COMPLETE";
inline constexpr std::string_view kZVCameraCommand_WirelessSelectBand = "ZVCAMERA_WIRELESS_SELECT_BAND";
inline constexpr std::string_view kZVCameraCommand_WirelessSetPowerPolicy = "ZVCAMERA_WIRELESS_SET_POWER_POLICY";
inline constexpr std::string_view kZVCameraCommand_WirelessSetPowerPolicyV2 = "ZVCAMERA_WIRELESS_SET_POWER_POLICY_V2";
// The x is lower case in the constant and upper case in the value. Comparing string views is case
// sensitive, so 1x in the string would not match.
inline constexpr std::string_view kZVCameraCommand_ZipflowSpeed1x = "ZVCAMERA_ZIPFLOW_SPEED_1X";
// Begins the value of the next entry. The state gate declares a separate check for each of the
// two, so they must not be taken for one command.
inline constexpr std::string_view kZVCameraCommand_ZipflowSpeedRamp = "ZVCAMERA_ZIPFLOW_SPEED_RAMP";
inline constexpr std::string_view kZVCameraCommand_ZipflowSpeedRampActive = "ZVCAMERA_ZIPFLOW_SPEED_RAMP_ACTIVE";
// The only constant with the Legacy prefix, which the value does not show: it has the usual
// ZVCAMERA_ start and adds ADVANCED_SETTINGS_ID, words missing from the name.
inline constexpr std::string_view kZVCameraCommandLegacy_ResetCadrix = "ZVCAMERA_RESET_CADRIX_ADVANCED_SETTINGS_ID";
