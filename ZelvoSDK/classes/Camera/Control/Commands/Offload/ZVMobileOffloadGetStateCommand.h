#pragma once
// Reads the camera's mobile offload state: the completion gets a ZVMobileOffloadStatus (as the
// object of the response's data). Over BLE a camera result other than success gives the mapped
// SDK error and a reply that does not parse the parse error, the reply's bytes kept in the error
// (kZVSDKErrorDeveloperDataKey); over HTTP a reply that is no JSON object gives SDK error 9
// "invalid response data - <data>", and absent keys read as 0 or false.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVMobileOffloadGetStateCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The two replies made into the status.
  static ZVCommandResponsePtr processBLEResponse(const ZVCommandResponsePtr& response);
  static ZVCommandResponsePtr processControlResponse(const ZVCommandResponsePtr& response);
};
