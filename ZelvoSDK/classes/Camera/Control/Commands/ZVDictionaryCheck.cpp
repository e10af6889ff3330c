/*
 * Turns a reply that should be a dictionary but is not into an error reply, either directly or
 * wrapped around a completion.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"

#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCommandResponsePtr ZVDictionaryCheck::checked(const ZVCommandResponsePtr& response) {
  if (!response || response->error() || response->data().isDictionary()) return response;
  auto rewritten = response->mutableCopy();
  rewritten->setError(ZVSDKError::errorWithCodeMessageData(
      ZVSDKErrorCodeInvalidData, "invalid response data - " + response->data().description(), response->data()));
  return rewritten->copy();
}

ZVCommandCompletionBlock ZVDictionaryCheck::requiringDictionary(ZVCommandCompletionBlock completion) {
  // A wrapper around an empty completion would test as set and then call nothing, so emptiness is
  // kept.
  if (!completion) return nullptr;
  return [completion = std::move(completion)](ZVCommandResponsePtr response) { completion(checked(response)); };
}
