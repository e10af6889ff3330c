#pragma once
// The networks a camera is reached over. Every command sender has one, and the camera advertises
// each of its commands for one or both. Both Wi-Fi transports (the HTTP control API, also over the
// USB-Ethernet link, and the legacy HTTP protocol) are network 0, so a camera carries one of them.

#include <cstdint>
#include <optional>
#include <string_view>

enum ZVNetworkType : int64_t {
  ZVNetworkTypeNone = -1,  // no network; also "no preferred network" when routing
  ZVNetworkTypeWiFi = 0,
  ZVNetworkTypeBLE = 1,
};

inline constexpr std::string_view kZVNetworkTypeWiFiString = "WiFi";
inline constexpr std::string_view kZVNetworkTypeBLEString = "BLE";

// The network type a name stands for, blanks around it trimmed and letter case ignored
// ("BLE" 1, "WiFi" 0); ZVNetworkTypeNone for any other text.
ZVNetworkType networkTypeFromString(std::string_view string);
// "BLE" for 1, "WiFi" for 0, none for any other value.
std::optional<std::string_view> networtTypeAsString(int64_t networkType);
