#pragma once
// The keys of the dictionaries the advertisement parsers produce (manufacturer data and
// scan-response service data of a camera's BLE advertisement).

#include <string_view>

inline constexpr std::string_view kFieldCompanyID = "company_id";
inline constexpr std::string_view kFieldSchemaVersion = "schema_version";
inline constexpr std::string_view kFieldCameraStatusPowerOn = "camera_power_on";
inline constexpr std::string_view kFieldCameraStatusWiFiOn = "camera_wifi_on";
inline constexpr std::string_view kFieldCameraStatusPairingModeEnabled = "camera_pairing_mode_enabled";
inline constexpr std::string_view kFieldCameraStatusCentralRoleEnabled = "camera_central_role_enabled";
inline constexpr std::string_view kFieldCameraID = "camera_id";
inline constexpr std::string_view kFieldCameraCapability = "camera_capability";
// A ZVMobileOffloadStatus in the object slot.
inline constexpr std::string_view kFieldCameraExtendedStatusMobileOffloadStatus = "camera_mobile_offload_status";
inline constexpr std::string_view kFieldPartialMacAddress = "camera_partial_mac_address";
inline constexpr std::string_view kFieldPartialSerialNumber = "camera_partial_serial_number";
