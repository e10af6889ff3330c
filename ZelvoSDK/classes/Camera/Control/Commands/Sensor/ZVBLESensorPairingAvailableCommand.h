#pragma once
// Asks whether the camera can pair with sensors now: completes, never with an error, with a
// boolean that is true when the request succeeded. HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorPairingAvailableCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
};
