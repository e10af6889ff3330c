#pragma once
// Reads the commands a camera description advertises: every named service of "services" (Wi-Fi
// only), then every object of "commands" with its "network_types" ("WiFi", "BLE"; Wi-Fi when none
// is given), a later entry replacing an earlier one. A camera whose info says it has no camera
// roll does not advertise the media list through "commands". Stateless; any thread.

#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVCameraCommandInfo.h"
#include "platform/foundation/Value.h"

class ZVCameraCommandsJSONParser {
 public:
  virtual ~ZVCameraCommandsJSONParser() = default;

  virtual ZVCameraCommandInfoDictionary commandsWithJSONObject(const platform::Value& document) const;

  // The command identifier a service name stands for; the name in upper case when it is not one
  // the SDK knows.
  static std::string commandIdentifierForService(std::string_view serviceName);
};
