/*
 * Answers null for the Wi-Fi monitors and builds an IP monitor for a local and remote address
 * pair, so a caller must check the Wi-Fi results before use.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkMonitorProvider.h"

#include "ZelvoSDK/classes/Camera/Discovery/ZVIPNetworkMonitor.h"

std::shared_ptr<ZVCameraWiFiMonitor> ZVNetworkMonitorProvider::cameraWiFiMonitor() { return nullptr; }

std::shared_ptr<ZVCameraWiFiMonitor> ZVNetworkMonitorProvider::cameraWiFiMonitorWithScanInterval(double) {
  return nullptr;
}

std::shared_ptr<ZVNetworkMonitor> ZVNetworkMonitorProvider::WiFiMACAddressMonitor() { return nullptr; }

std::shared_ptr<ZVNetworkMonitor> ZVNetworkMonitorProvider::networkMonitorWithLocalAddress(
    const std::string& localAddress, const std::string& remoteAddress) {
  return ZVIPNetworkMonitor::create(localAddress, remoteAddress);
}
