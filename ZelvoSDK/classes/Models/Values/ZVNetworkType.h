#pragma once
// The networks a camera is reached over. Every command sender has one, and the camera advertises
// each of its commands for one or both. Both Wi-Fi transports (the HTTP control API, also over the
// USB-Ethernet link, and the legacy HTTP protocol) are network 0, so a camera carries one of them.

#include <cstdint>
#include <string_view>

enum ZVNetworkType : int64_t {
  ZVNetworkTypeNone = -1,  // no network; also "no preferred network" when routing
  ZVNetworkTypeWiFi = 0,
  ZVNetworkTypeBLE = 1,
};

inline constexpr std::string_view kZVNetworkTypeWiFiString = "WiFi";
inline constexpr std::string_view kZVNetworkTypeBLEString = "BLE";
