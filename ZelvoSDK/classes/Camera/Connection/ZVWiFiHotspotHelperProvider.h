#pragma once
// Where the SDK asks for the platform's Wi-Fi hotspot helper: none on this host.

#include <memory>

#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelper.h"

class ZVWiFiHotspotHelperProvider {
 public:
  ZVWiFiHotspotHelperProvider() = delete;
  static std::shared_ptr<ZVWiFiHotspotHelper> wifiHotspotHelper();
};
