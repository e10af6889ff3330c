#pragma once
// Reads the camera's media offload state once: the completion gets the offload state dictionary
// (ZVMediaOffloadState; empty when nothing maps), or SDK error 9 "Error parsing response" for a
// reply that is no offload status. BLE only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMediaOffloadGetStatusCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

  // The response of a sent status query, its message bytes turned into the state dictionary.
  static ZVCommandResponsePtr processResponse(const ZVCommandResponsePtr& response);
};
