/*
 * Builds the one-byte legacy parameter and turns an execution that can't go ahead into a completed
 * error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"

#include <string>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVRequestArguments ZVRequestArguments::legacyParameter(int64_t value) {
  // The range is tested before the cast, which would wrap 256 to 0; 255 passes as 0xFF.
  if (value < 0 || value > 255) {
    return refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, "value " + std::to_string(value) + " does not fit the one-byte parameter"));
  }
  return {.bytes = {static_cast<uint8_t>(value)}};
}

bool ZVRequestArguments::completeIfRefused(const ZVCommandCompletionBlock& completion, bool hasSender) const {
  // The arguments' own error wins over a missing sender. After a true answer the completion has
  // been used, so the caller must return.
  if (error) {
    ZVCommandResponse::completeWithError(completion, error);
    return true;
  }
  if (!hasSender) {
    ZVCommandResponse::completeWithError(completion,
                                         ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "no command sender"));
    return true;
  }
  return false;
}
