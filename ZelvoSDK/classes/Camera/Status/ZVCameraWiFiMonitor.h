#pragma once
// A network monitor of the host's Wi-Fi: it also knows the network the host is joined to.

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"

class ZVCameraWiFiMonitor : public ZVNetworkMonitor {
 public:
  // The SSID of the Wi-Fi network the host is joined to; none when it has left it.
  virtual std::optional<std::string> SSID() const = 0;
};
