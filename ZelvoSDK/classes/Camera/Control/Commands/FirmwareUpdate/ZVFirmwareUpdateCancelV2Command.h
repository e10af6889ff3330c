#pragma once
// Cancels a second-generation update: aborts a running upload (it ends with SDK error 6; the other
// requests here carry no identifier and go on), then tells the camera "canceled".

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

class ZVFirmwareUpdateCancelV2Command : public ZVFirmwareUpdateV2Command {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
};
