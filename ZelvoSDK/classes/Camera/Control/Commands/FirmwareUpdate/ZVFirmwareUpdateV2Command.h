#pragma once
// The base of the second-generation firmware update requests, all on "/zv/zvSoftUpdate" of the
// HTTP control API under one identifier: the reply reaches the completion as a
// ZVFirmwareUpdateCommandResponse object, or as SDK error 9 "Invalid data" when it is not a JSON
// object; a non-zero status is the updater's to judge. The GET requests are table rows; the two
// forms build their POST themselves.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFirmwareUpdateV2Command : public ZVDescribedCommand {
 public:
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The reply step every command here shares.
  static ZVCommandResponsePtr processResponse(const ZVCommandResponsePtr& response);
  static ZVCommandCompletionBlock processing(ZVCommandCompletionBlock completionBlock);
};
