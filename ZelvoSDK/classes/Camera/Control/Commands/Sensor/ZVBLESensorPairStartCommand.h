#pragma once
// Pairs the camera with a sensor its scan found; the reply comes back unchanged. Without a scan
// result nothing is sent: SDK error 10. HTTP control API only.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"

class ZVBLESensorPairStartCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorPairStartCommand(std::shared_ptr<const ZVBLESensorScanResult> result) : result_(std::move(result)) {}

  const std::shared_ptr<const ZVBLESensorScanResult>& result() const { return result_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVBLESensorScanResult> result_;
};
