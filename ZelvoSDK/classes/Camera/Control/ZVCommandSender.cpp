/*
 * Guards the senders against a null command: the completion gets its error at once, and true tells
 * the caller to stop there.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVCommandSender::refuseMissingCommand(const std::shared_ptr<ZVCommand>& command,
                                           const ZVCommandCompletionBlock& completionBlock) {
  if (command) return false;
  ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "No command"));
  return true;
}
