#pragma once
// Cancels a first-generation firmware download: aborts an upload running on the same sender
// (it ends with SDK error 6), then tells the camera.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFirmwareUpdateCancelCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
};
