#pragma once
// Keys of the camera's status store. Keys the camera reports lie under "status/" plus group and
// name; keys the SDK fills itself lie under "status/custom/".

#include <string_view>

inline constexpr std::string_view kZVCameraStatus_SystemBusy = "status/system/system_busy";
inline constexpr std::string_view kZVCameraStatus_SystemEncodingActive = "status/system/encoding_active";
inline constexpr std::string_view kZVCameraStatus_StorageSdStatus = "status/storage/sd_status";
inline constexpr std::string_view kZVCameraStatus_StreamSupported = "status/stream/supported";
inline constexpr std::string_view kZVCameraStatus_SystemDigitalZoomActive = "status/system/digital_zoom_active";
inline constexpr std::string_view kZVCameraStatus_SystemReady = "status/system/system_ready";
inline constexpr std::string_view kZVCameraStatus_VideoZoomWhileEncoding = "status/video/zoom_while_encoding";

inline constexpr std::string_view kZVCameraCustomStatus_PoweredOn = "status/custom/powered_on";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamStatus = "status/custom/live_stream/status";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamError = "status/custom/live_stream/error";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamBitRate = "status/custom/live_stream/bitrate";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodeSupported =
    "status/custom/live_stream/encode_supported";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamSupportedResolutions =
    "status/custom/live_stream/supported_resolutions";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodingEnabled =
    "status/custom/live_stream/encoding_enabled";

// Keys the HTTP transports and the legacy protocol parser fill or follow.
inline constexpr std::string_view kZVCameraStatus_AppMode = "status/app/sub_mode";
inline constexpr std::string_view kZVCameraStatus_AppModeGroup = "status/app/mode";
inline constexpr std::string_view kZVCameraStatus_VideoProgressCounter = "status/video/video_progress_counter";
inline constexpr std::string_view kZVCameraStatus_MultiShotCountDown = "status/multi_shot/multi_shot_count_down";
inline constexpr std::string_view kZVCameraStatus_StreamEnable = "status/stream/enable";
inline constexpr std::string_view kZVCameraStatus_SystemCameraLocateActive = "status/system/camera_locate_active";
inline constexpr std::string_view kZVCameraStatus_SystemInternalBatteryLevel = "status/system/internal_battery_level";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingPhotos = "status/storage/remaining_photos";
inline constexpr std::string_view kZVCameraStatus_StorageNumTotalPhotos = "status/storage/num_total_photos";
inline constexpr std::string_view kZVCameraStatus_StorageRemainingVideoTime = "status/storage/remaining_video_time";
inline constexpr std::string_view kZVCameraStatus_StorageNumTotalVideos = "status/storage/num_total_videos";
inline constexpr std::string_view kZVCameraStatus_FwupdateOtaStatus = "status/fwupdate/ota_status";
inline constexpr std::string_view kZVCameraStatus_FwupdateDownloadCancelRequestPending =
    "status/fwupdate/download_cancel_request_pending";
inline constexpr std::string_view kZVCameraStatus_VideoCadrixDefault = "status/video/video_cadrix_default";
inline constexpr std::string_view kZVCameraStatus_WirelessWifiBars = "status/wireless/wifi_bars";
inline constexpr std::string_view kZVCameraStatus_WirelessApState = "status/wireless/ap_state";
inline constexpr std::string_view kZVCameraStatus_SystemLinuxCoreActive = "status/system/linux_core_active";
