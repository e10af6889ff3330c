#pragma once
// Keys of the camera's info dictionary (the "info" object of its description JSON and of the
// camera info reply) and of the description JSON around it.

#include <string_view>

inline constexpr std::string_view kZVCameraInfoFirmwareVersionKey = "firmware_version";
inline constexpr std::string_view kZVCameraInfoModelNumberKey = "model_number";
inline constexpr std::string_view kZVCameraInfoModelNameKey = "model_name";
inline constexpr std::string_view kZVCameraInfoSerialNumberKey = "serial_number";
inline constexpr std::string_view kZVCameraInfoSSIDKey = "ap_ssid";
inline constexpr std::string_view kZVCameraInfoMacAddressKey = "ap_mac";
inline constexpr std::string_view kZVCameraInfoCapabilitiesKey = "capabilities";
inline constexpr std::string_view kZVCameraInfoDefaultCredentialsKey = "ap_has_default_credentials";
inline constexpr std::string_view kZVCameraInfoLensCountKey = "lens_count";
inline constexpr std::string_view kZVCameraInfoUpdateRequiredKey = "update_required";
inline constexpr std::string_view kZVCameraInfoRequiredNetworksKey = "required_networks";

inline constexpr std::string_view kZVCameraDescriptionJSONFirmwareVersionKey = "firmware_version";
inline constexpr std::string_view kZVCameraDescriptionJSONInfoKey = "info";
