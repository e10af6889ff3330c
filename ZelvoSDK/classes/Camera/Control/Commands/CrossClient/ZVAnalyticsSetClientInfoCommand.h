#pragma once
// Tells the camera that the connected client is a developer-program accessory: over BLE a command
// request whose message sets only that flag, over the HTTP control API a plain GET. Not offered
// over the legacy protocol.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVAnalyticsSetClientInfoCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;
};
