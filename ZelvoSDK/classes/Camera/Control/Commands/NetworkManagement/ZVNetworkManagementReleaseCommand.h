#pragma once
// Releases the network the camera joined. BLE only; completes with no data on success.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkManagementReleaseCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
