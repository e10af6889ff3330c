#pragma once
// Stops and clears the camera's own live stream: the set-up message with an empty URL and no
// other field. It shares the plain set-up's identifier, so a camera that can set up a stream can
// also tear it down. BLE only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLiveStreamTearDownCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
};
