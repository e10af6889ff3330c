#pragma once
// Programs the camera's power sequences: the one it follows when switched off (the suspend
// sequence) and the one it follows when switched on (the resume sequence). Over BLE they go as two
// wireless-management requests, suspend first; a rejected suspend sequence ends the command with
// its error and the resume sequence is not sent. Over the HTTP control API both go in one request,
// each as Base64 text in lines of 64 characters. Not offered over the legacy protocol.

#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerPolicy.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetPowerPolicyCommand : public ZVDescribedCommand {
 public:
  ZVSetPowerPolicyCommand(ZVPowerPolicy powerOnPolicy, ZVPowerPolicy powerOffPolicy)
      : powerOnPolicy_(std::move(powerOnPolicy)), powerOffPolicy_(std::move(powerOffPolicy)) {}

  const ZVPowerPolicy& powerOnPolicy() const { return powerOnPolicy_; }
  const ZVPowerPolicy& powerOffPolicy() const { return powerOffPolicy_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  ZVPowerPolicy powerOnPolicy_;
  ZVPowerPolicy powerOffPolicy_;
};
