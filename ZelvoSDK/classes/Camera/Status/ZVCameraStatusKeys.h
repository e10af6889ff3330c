/*
 * Defines the status paths as inline constants, so every file that includes them shares one object
 * per key, and as views of string literals, which stay valid for the whole run.
 */
#pragma once
// Keys of the camera's status store. Keys the camera reports lie under "status/" plus group and
// name; keys the SDK fills itself lie under "status/custom/".

#include <string_view>

// The last path part is the full name, even where it repeats the group: group "system" and name
// "system_busy" give "status/system/system_busy".
inline constexpr std::string_view kZVCameraStatus_SystemBusy = "status/system/system_busy";
inline constexpr std::string_view kZVCameraStatus_SystemEncodingActive = "status/system/encoding_active";
inline constexpr std::string_view kZVCameraStatus_StorageSdStatus = "status/storage/sd_status";
inline constexpr std::string_view kZVCameraStatus_StreamSupported = "status/stream/supported";
inline constexpr std::string_view kZVCameraStatus_SystemDigitalZoomActive = "status/system/digital_zoom_active";
inline constexpr std::string_view kZVCameraStatus_SystemReady = "status/system/system_ready";
inline constexpr std::string_view kZVCameraStatus_VideoZoomWhileEncoding = "status/video/zoom_while_encoding";

// Live stream keys have one level more than the others: "live_stream" is a path part of its own,
// followed by the name.
inline constexpr std::string_view kZVCameraCustomStatus_PoweredOn = "status/custom/powered_on";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamStatus = "status/custom/live_stream/status";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamError = "status/custom/live_stream/error";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamBitRate = "status/custom/live_stream/bitrate";
// Easy to confuse with encoding_enabled below; the two are separate entries.
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodeSupported =
    "status/custom/live_stream/encode_supported";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamSupportedResolutions =
    "status/custom/live_stream/supported_resolutions";
inline constexpr std::string_view kZVCameraCustomStatus_LiveStreamEncodingEnabled =
    "status/custom/live_stream/encoding_enabled";
