/*
 * Fixes the exact text of each status key as a compile-time constant, so that a misspelt name
 * fails to compile instead of silently finding nothing. The path separates values that share a
 * name, and "status/" keeps them apart from the setting keys. The SDK's own keys lie under
 * "status/custom/", so a test for the prefix "status/" matches them too, while the shutdown key
 * has no prefix at all. Several constants differ in wording from their text, so take the text from
 * here and never build it from a constant's name.
 */
#pragma once
// Keys of the camera's status store. Keys the camera reports lie under "status/" plus group and
// name (the wireless group nests pair_status and scan_status); keys the SDK fills itself lie under
// "status/custom/". Everything names status through these constants, never through the numeric
// ids the camera sends: ZVCameraDescriptorStatusKeyMap turns an id into its key.

#include <string_view>

// Keys of the status-id table, in id order.
inline constexpr std::string_view kZVCameraStatus_SystemInternalBatteryPresent =
    "status/system/internal_battery_present";
// The internal battery has three separate keys: presence, this level and, further down, a
// percentage. The level and the percentage are different values and cannot stand in for each
// other.
inline constexpr std::string_view kZVCameraStatus_SystemInternalBatteryLevel = "status/system/internal_battery_level";
inline constexpr std::string_view kZVCameraStatus_SystemExternalBatteryPresent =
    "status/system/external_battery_present";
inline constexpr std::string_view kZVCameraStatus_SystemExternalBatteryLevel = "status/system/external_battery_level";
// The text repeats the group, "system/system_hot", where the constant says it once. The busy and
// ready keys do the same, but most of their neighbours, such as "system/encoding_active", do not.
inline constexpr std::string_view kZVCameraStatus_SystemHot = "status/system/system_hot";
inline constexpr std::string_view kZVCameraStatus_SystemBusy = "status/system/system_busy";
inline constexpr std::string_view kZVCameraStatus_SystemQuickCaptureActive = "status/system/quick_capture_active";
inline constexpr std::string_view kZVCameraStatus_SystemEncodingActive = "status/system/encoding_active";
inline constexpr std::string_view kZVCameraStatus_SystemLcdLockActive = "status/system/lcd_lock_active";
// The name part carries the group again, as in the broadcast counter below. Dropping the repeated
// word would give a key that matches nothing here.
inline constexpr std::string_view kZVCameraStatus_VideoProgressCounter = "status/video/video_progress_counter";
inline constexpr std::string_view kZVCameraStatus_BroadcastProgressCounter =
    "status/broadcast/broadcast_progress_counter";
inline constexpr std::string_view kZVCameraStatus_BroadcastViewersCount = "status/broadcast/broadcast_viewers_count";
// Spelled "broadcast_bstatus", with a "b" before "status"; a key written as "broadcast_status"
// would be a different one.
inline constexpr std::string_view kZVCameraStatus_BroadcastBstatus = "status/broadcast/broadcast_bstatus";
inline constexpr std::string_view kZVCameraStatus_WirelessEnable = "status/wireless/enable";
// Pair status is spread over three keys with a common parent, one for each value. There is no
// constant for the parent "status/wireless/pair_status" itself, so a reader takes the state, type
// and time one by one.
inline constexpr std::string_view kZVCameraStatus_WirelessPairStatusState = "status/wireless/pair_status/state";
inline constexpr std::string_view kZVCameraStatus_WirelessPairStatusType = "status/wireless/pair_status/type";
inline constexpr std::string_view kZVCameraStatus_WirelessPairStatusPairTime = "status/wireless/pair_status/pair_time";
// Scanning follows the same nested pattern as pairing, with a state and a time. Here the time's
// key names its unit, milliseconds, while "pair_time" names none.
inline constexpr std::string_view kZVCameraStatus_WirelessScanStatusState = "status/wireless/scan_status/state";
inline constexpr std::string_view kZVCameraStatus_WirelessScanStatusScanTimeMsec =
    "status/wireless/scan_status/scan_time_msec";
inline constexpr std::string_view kZVCameraStatus_WirelessProvisionStatus = "status/wireless/provision_status";
inline constexpr std::string_view kZVCameraStatus_WirelessRemoteControlVersion =
    "status/wireless/remote_control_version";
inline constexpr std::string_view kZVCameraStatus_WirelessRemoteControlConnected =
    "status/wireless/remote_control_connected";
// A key of its own beside the nested "pair_status" keys: it does not start with
// "status/wireless/pair_status/", so code that selects by that prefix leaves it out.
inline constexpr std::string_view kZVCameraStatus_WirelessPairing = "status/wireless/pairing";
// Two network names are kept apart: "wlan_ssid" here and "ap_ssid" on the next line. Mixing them
// up compiles without complaint, since both are plain text views.
inline constexpr std::string_view kZVCameraStatus_WirelessWlanSsid = "status/wireless/wlan_ssid";
inline constexpr std::string_view kZVCameraStatus_WirelessApSsid = "status/wireless/ap_ssid";
inline constexpr std::string_view kZVCameraStatus_WirelessAppCount = "status/wireless/app_count";
// Enabled and supported are separate values for the stream; "status/stream/supported" stands
// further down because the list follows the order of the ids.
inline constexpr std::string_view kZVCameraStatus_StreamEnable = "status/stream/enable";
// The second card status has its own key, "status/storage/sec_sd_status", so this one alone does
// not cover both.
inline constexpr std::string_view kZVCameraStatus_StorageSdStatus = "status/storage/sd_status";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingPhotos = "status/storage/remaining_photos";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingVideoTime = "status/storage/remaining_video_time";
// The counts come in two families, "num_group" and "num_total", each with photos and videos. The
// names differ by one word only, so check which family a caller needs.
inline constexpr std::string_view kZVCameraStatus_StorageNumGroupPhotos = "status/storage/num_group_photos";
inline constexpr std::string_view kZVCameraStatus_StorageNumGroupVideos = "status/storage/num_group_videos";
inline constexpr std::string_view kZVCameraStatus_StorageNumTotalPhotos = "status/storage/num_total_photos";
inline constexpr std::string_view kZVCameraStatus_StorageNumTotalVideos = "status/storage/num_total_videos";
inline constexpr std::string_view kZVCameraStatus_SetupDateTime = "status/setup/date_time";
inline constexpr std::string_view kZVCameraStatus_FwupdateOtaStatus = "status/fwupdate/ota_status";
inline constexpr std::string_view kZVCameraStatus_FwupdateDownloadCancelRequestPending =
    "status/fwupdate/download_cancel_request_pending";
// Take care with this pair: the constant ending in ModeGroup holds "status/app/mode", and the one
// ending in Mode holds "status/app/sub_mode". Choosing a constant by the last part of its text
// would therefore pick the wrong one.
inline constexpr std::string_view kZVCameraStatus_AppModeGroup = "status/app/mode";
inline constexpr std::string_view kZVCameraStatus_AppMode = "status/app/sub_mode";
inline constexpr std::string_view kZVCameraStatus_SystemCameraLocateActive = "status/system/camera_locate_active";
// Video, photo and multi-shot each have such a key, with the group repeated in the name. A fourth,
// "status/app/cadrix_default", lies under the app group without that repetition.
inline constexpr std::string_view kZVCameraStatus_VideoCadrixDefault = "status/video/video_cadrix_default";
inline constexpr std::string_view kZVCameraStatus_PhotoCadrixDefault = "status/photo/photo_cadrix_default";
inline constexpr std::string_view kZVCameraStatus_MultiShotCadrixDefault =
    "status/multi_shot/multi_shot_cadrix_default";
inline constexpr std::string_view kZVCameraStatus_MultiShotCountDown = "status/multi_shot/multi_shot_count_down";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingSpace = "status/storage/remaining_space";
inline constexpr std::string_view kZVCameraStatus_StreamSupported = "status/stream/supported";
inline constexpr std::string_view kZVCameraStatus_WirelessWifiBars = "status/wireless/wifi_bars";
// The value is in milliseconds by its key, as are the last tagora time and the next poll below;
// "status/setup/date_time" is a separate key without a unit in its name.
inline constexpr std::string_view kZVCameraStatus_SystemCurrentTimeMsec = "status/system/current_time_msec";
inline constexpr std::string_view kZVCameraStatus_StorageNumTagoras = "status/storage/num_tagoras";
inline constexpr std::string_view kZVCameraStatus_StorageLastTagoraTimeMsec = "status/storage/last_tagora_time_msec";
inline constexpr std::string_view kZVCameraStatus_SystemNextPollMsec = "status/system/next_poll_msec";
inline constexpr std::string_view kZVCameraStatus_SystemAnalyticsReady = "status/system/analytics_ready";
inline constexpr std::string_view kZVCameraStatus_SystemAnalyticsSize = "status/system/analytics_size";
inline constexpr std::string_view kZVCameraStatus_SystemInContextualMenu = "status/system/in_contextual_menu";
// Time left for timelapse is separate from "remaining_video_time", so code that shows the time
// left must choose the key by the kind of capture.
inline constexpr std::string_view kZVCameraStatus_StorageRemainingTimelapseTime =
    "status/storage/remaining_timelapse_time";
// The type and the two coordinates are three independent keys. They can be read or reported as
// changed one at a time, so a reader that needs the whole selection has to fetch all three.
inline constexpr std::string_view kZVCameraStatus_LiveviewExposureSelectType = "status/liveview/exposure_select_type";
inline constexpr std::string_view kZVCameraStatus_LiveviewExposureSelectX = "status/liveview/exposure_select_x";
inline constexpr std::string_view kZVCameraStatus_LiveviewExposureSelectY = "status/liveview/exposure_select_y";
inline constexpr std::string_view kZVCameraStatus_SystemGpsStatus = "status/system/gps_status";
inline constexpr std::string_view kZVCameraStatus_WirelessApState = "status/wireless/ap_state";
inline constexpr std::string_view kZVCameraStatus_SystemInternalBatteryPercentage =
    "status/system/internal_battery_percentage";
// The selected flatmode is kept per kind of capture, in three keys, so selecting one for video has
// its own entry beside those for photo and timelapse.
inline constexpr std::string_view kZVCameraStatus_AppVideoSelectedFlatmode = "status/app/video_selected_flatmode";
inline constexpr std::string_view kZVCameraStatus_AppPhotoSelectedFlatmode = "status/app/photo_selected_flatmode";
inline constexpr std::string_view kZVCameraStatus_AppTimelapseSelectedFlatmode =
    "status/app/timelapse_selected_flatmode";
inline constexpr std::string_view kZVCameraStatus_SystemAccMicStatus = "status/system/acc_mic_status";
// This key and "status/system/digital_zoom_active" lie in different groups: one for the zoom, one
// for whether it is active.
inline constexpr std::string_view kZVCameraStatus_AppDigitalZoom = "status/app/digital_zoom";
inline constexpr std::string_view kZVCameraStatus_WirelessBand = "status/wireless/wireless_band";
inline constexpr std::string_view kZVCameraStatus_SystemDigitalZoomActive = "status/system/digital_zoom_active";
inline constexpr std::string_view kZVCameraStatus_SystemMobileFriendlyVideo = "status/system/mobile_friendly_video";
inline constexpr std::string_view kZVCameraStatus_SystemFirstTimeUse = "status/system/first_time_use";
inline constexpr std::string_view kZVCameraStatus_StorageSecSdStatus = "status/storage/sec_sd_status";
// The text has capital letters in "5GHz", while the constant writes "5ghz". Keys are plain text
// views, which compare case by case, so an all-lowercase key would not be equal.
inline constexpr std::string_view kZVCameraStatus_WirelessBand5ghzAvail = "status/wireless/band_5GHz_avail";
inline constexpr std::string_view kZVCameraStatus_SystemReady = "status/system/system_ready";
inline constexpr std::string_view kZVCameraStatus_SystemBattOkayForOta = "status/system/batt_okay_for_ota";
inline constexpr std::string_view kZVCameraStatus_AppCaptureDelay = "status/app/capture_delay";
// Grouped under "system" although the name speaks of video; a search through "status/video/" does
// not find it.
inline constexpr std::string_view kZVCameraStatus_SystemVideoLowTempAlert = "status/system/video_low_temp_alert";
inline constexpr std::string_view kZVCameraStatus_SystemActualOrientation = "status/system/actual_orientation";
inline constexpr std::string_view kZVCameraStatus_SystemThermalMitigationMode = "status/system/thermal_mitigation_mode";
inline constexpr std::string_view kZVCameraStatus_VideoZoomWhileEncoding = "status/video/zoom_while_encoding";
// A third mode key, distinct from "status/app/mode" and "status/app/sub_mode" above.
inline constexpr std::string_view kZVCameraStatus_AppCurrentMode = "status/app/current_mode";
inline constexpr std::string_view kZVCameraStatus_AppCadrixDefault = "status/app/cadrix_default";
inline constexpr std::string_view kZVCameraStatus_SystemLogsReady = "status/system/logs_ready";
inline constexpr std::string_view kZVCameraStatus_SystemZipflow1xActive = "status/system/zipflow_1x_active";
// Active presets have one key per kind of capture, followed by one for the group and one for the
// single preset. The plural and singular forms "active_presets_group" and "active_preset" are easy
// to confuse.
inline constexpr std::string_view kZVCameraStatus_AppActiveVideoPresets = "status/app/active_video_presets";
inline constexpr std::string_view kZVCameraStatus_AppActivePhotoPresets = "status/app/active_photo_presets";
inline constexpr std::string_view kZVCameraStatus_AppActiveTimelapsePresets = "status/app/active_timelapse_presets";
inline constexpr std::string_view kZVCameraStatus_AppActivePresetsGroup = "status/app/active_presets_group";
inline constexpr std::string_view kZVCameraStatus_AppActivePreset = "status/app/active_preset";
inline constexpr std::string_view kZVCameraStatus_AppPresetModified = "status/app/preset_modified";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingTrillowens = "status/storage/remaining_trillowens";
inline constexpr std::string_view kZVCameraStatus_StorageNumTotalTrillowens = "status/storage/num_total_trillowens";
inline constexpr std::string_view kZVCameraStatus_AppCaptureDelayActive = "status/app/capture_delay_active";
inline constexpr std::string_view kZVCameraStatus_SystemTessikMicStatus = "status/system/tessik_mic_status";
inline constexpr std::string_view kZVCameraStatus_SystemZipflowSpeedRampActive =
    "status/system/zipflow_speed_ramp_active";
inline constexpr std::string_view kZVCameraStatus_SystemLinuxCoreActive = "status/system/linux_core_active";
inline constexpr std::string_view kZVCameraStatus_SystemCameraLensType = "status/system/camera_lens_type";
inline constexpr std::string_view kZVCameraStatus_VideoQuorvanceCaptureActive =
    "status/video/video_quorvance_capture_active";
inline constexpr std::string_view kZVCameraStatus_AppScheduledPreset = "status/app/scheduled_preset";

// Read from the "state" object of the HTTP control API's status reply, not from the id table.
inline constexpr std::string_view kZVCameraStatus_ShutdownPending = "shutdown_pending";

// The SDK's own keys.
inline constexpr std::string_view kZVCameraCustomStatus_PoweredOn = "status/custom/powered_on";
// SDK keys may nest one level deeper than most camera keys: here "preset" is the group and "data"
// the name.
inline constexpr std::string_view kZVCameraCustomStatus_PresetData = "status/custom/preset/data";
// The live stream's state is split into separate keys under one parent, so status and error can
// change independently. A reader should not take a present status to mean that no error is stored.
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamStatus = "status/custom/live_stream/status";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamError = "status/custom/live_stream/error";
// Written "bitrate" as one word, unlike the constant's BitRate and the underscores of the keys
// around it.
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamBitRate = "status/custom/live_stream/bitrate";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodeSupported =
    "status/custom/live_stream/encode_supported";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodingEnabled =
    "status/custom/live_stream/encoding_enabled";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamSupportedResolutions =
    "status/custom/live_stream/supported_resolutions";
