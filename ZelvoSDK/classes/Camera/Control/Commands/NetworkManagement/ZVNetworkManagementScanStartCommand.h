#pragma once
// Starts a scan for access points on the camera. The reply says the scan started; the command
// completes with a ZVNetworkManagementScanResult when the camera notifies that it is done. BLE
// only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/foundation/Error.h"

class ZVNetworkManagementScanStartCommand : public ZVDescribedCommand {
 public:
  static constexpr double kTimeout = 15;

  const ZVCommandDescription& description() const override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

  // The error a scanning state stands for; none while it runs or once it succeeded.
  static platform::ErrorPtr errorWithScanningState(int64_t scanningState);
};
