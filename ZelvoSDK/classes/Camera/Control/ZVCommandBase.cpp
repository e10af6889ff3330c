/*
 * Gives a command a refusal for each transport it does not override. The three operations ignore
 * their sender, so it may be null, and go through one shared function that reports the error
 * before they return.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"

#include <string>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

// Without a completion there is nobody to tell, so the refusal ends silently and no error is
// built.
void ZVCommandBase::refuseUnsupported(const ZVCommandCompletionBlock& completionBlock, std::string_view message) {
  if (!completionBlock) return;
  ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::unsupportedErrorWithMessage(std::string(message)));
}

void ZVCommandBase::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>&,
                                                   ZVCommandCompletionBlock completionBlock) {
  refuseUnsupported(completionBlock);
}

void ZVCommandBase::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>&,
                                                ZVCommandCompletionBlock completionBlock) {
  refuseUnsupported(completionBlock);
}

void ZVCommandBase::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>&,
                                                      ZVCommandCompletionBlock completionBlock) {
  refuseUnsupported(completionBlock);
}
