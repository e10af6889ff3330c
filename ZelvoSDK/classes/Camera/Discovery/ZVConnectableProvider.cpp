/*
 * Answers both kinds of Wi-Fi lookup with null and ignores the addresses, so ZVConnectionRequest's
 * Wi-Fi factories end up with an empty request.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectableProvider.h"

std::shared_ptr<ZVConnectable> ZVConnectableProvider::defaultWiFiConnectable() { return nullptr; }

std::shared_ptr<ZVConnectable> ZVConnectableProvider::wifiConnectableWithIPAddress(const std::string& /*ipAddress*/,
                                                                                   const std::string& /*macAddress*/) {
  return nullptr;
}
