#pragma once
// Joins the host to a camera's own Wi-Fi access point. This host has none
// (ZVWiFiHotspotHelperProvider answers none); the connector and the network helper go on without.

#include <functional>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"

class ZVWiFiHotspotHelper {
 public:
  using JoinCompletion = std::function<void(std::shared_ptr<ZVConnectable> connectable, platform::ErrorPtr error)>;

  virtual ~ZVWiFiHotspotHelper() = default;
  virtual bool isSupported() const = 0;
  // Joins the access point of the camera that `connectable` (its BLE link) reaches.
  virtual void joinCameraWiFiWithConnectable(const std::shared_ptr<ZVConnectable>& connectable,
                                             JoinCompletion completion) = 0;
  // Joins the host to the network `ssid` with its password, which goes nowhere else.
  virtual void joinWiFiHotspotWithSSID(const std::string& ssid, const std::string& password,
                                       std::function<void(platform::ErrorPtr error)> completion) = 0;
};
