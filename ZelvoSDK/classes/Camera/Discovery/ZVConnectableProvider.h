#pragma once
// Where the SDK asks for a Wi-Fi connectable to a camera's access point. This host offers none:
// both answer none, and callers go on without one.

#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"

class ZVConnectableProvider {
 public:
  ZVConnectableProvider() = delete;

  static std::shared_ptr<ZVConnectable> defaultWiFiConnectable();
  static std::shared_ptr<ZVConnectable> wifiConnectableWithIPAddress(const std::string& ipAddress,
                                                                     const std::string& macAddress);
};
