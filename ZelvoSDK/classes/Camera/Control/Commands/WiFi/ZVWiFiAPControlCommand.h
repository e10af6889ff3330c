#pragma once
// Switches the camera's own Wi-Fi access point on or off. Over BLE a successful switch-on
// completes 1.5 seconds after the reply, on the main queue, so that the access point is up when
// the caller goes on; a switch-off or a failure completes with the reply at once. Not offered over
// the legacy protocol.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVWiFiAPControlCommand : public ZVDescribedCommand {
 public:
  // Seconds between a successful switch-on reply and the completion.
  static constexpr double kSwitchOnSettleDelay = 1.5;

  explicit ZVWiFiAPControlCommand(bool powerOn) : powerOn_(powerOn) {}

  bool powerOn() const { return powerOn_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool powerOn_;
};
