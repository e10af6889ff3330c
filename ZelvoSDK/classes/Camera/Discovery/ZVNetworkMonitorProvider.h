#pragma once
// Where status updaters get their network monitors. This host has no Wi-Fi monitors (those
// answer none and callers run without one); the USB-Ethernet link gets an IP network monitor.

#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Status/ZVCameraWiFiMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"

class ZVNetworkMonitorProvider {
 public:
  ZVNetworkMonitorProvider() = delete;

  static std::shared_ptr<ZVCameraWiFiMonitor> cameraWiFiMonitor();
  static std::shared_ptr<ZVCameraWiFiMonitor> cameraWiFiMonitorWithScanInterval(double scanInterval);
  static std::shared_ptr<ZVNetworkMonitor> WiFiMACAddressMonitor();
  // A new, stopped ZVIPNetworkMonitor on the pair (IPv4 texts).
  static std::shared_ptr<ZVNetworkMonitor> networkMonitorWithLocalAddress(const std::string& localAddress,
                                                                          const std::string& remoteAddress);
};
