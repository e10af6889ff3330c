#pragma once
// What the pair-start and pair-stop commands share: the scan result they name, sent as "device"
// (its address) and "address_type"; without a scan result nothing is sent (SDK error 10). The
// derived class gives the path.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"

class ZVBLESensorScanResultCommand : public ZVDescribedCommand {
 public:
  const std::shared_ptr<const ZVBLESensorScanResult>& result() const { return result_; }

 protected:
  explicit ZVBLESensorScanResultCommand(std::shared_ptr<const ZVBLESensorScanResult> result)
      : result_(std::move(result)) {}

  ZVRequestArguments controlArguments() const override;

 private:
  std::shared_ptr<const ZVBLESensorScanResult> result_;
};
