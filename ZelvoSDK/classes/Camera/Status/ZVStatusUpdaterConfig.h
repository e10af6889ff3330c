#pragma once
// Which status commands each kind of network can carry: two fixed tables of command
// identifiers, built once on first use from any thread and immutable afterwards.

#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"

class ZVStatusUpdaterConfig {
 public:
  ZVStatusUpdaterConfig() = delete;

  static const ZVCommandIdentifierTable& supportedBLEStatusCommands();
  // Both Wi-Fi updaters (HTTP control API and legacy).
  static const ZVCommandIdentifierTable& supportedWiFiStatusCommands();
};
