#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"

#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

ZVCommandResponsePtr invalid(const ZVCommandResponsePtr& response) {
  auto rewritten = response->mutableCopy();
  rewritten->setError(ZVDictionaryCheck::invalidResponseDataError(response->data()));
  return rewritten->copy();
}

}  // namespace

ZVCommandResponsePtr ZVDictionaryCheck::checked(const ZVCommandResponsePtr& response) {
  if (!response || response->error() || response->data().isDictionary()) return response;
  return invalid(response);
}

ZVCommandResponsePtr ZVDictionaryCheck::checkedBytes(const ZVCommandResponsePtr& response) {
  if (!response || response->error()) return response;
  if (const auto* bytes = response->data().bytesPtr(); bytes && !bytes->empty()) return response;
  return invalid(response);
}

ZVCommandCompletionBlock ZVDictionaryCheck::requiringBytes(ZVCommandCompletionBlock completion) {
  if (!completion) return nullptr;
  return [completion = std::move(completion)](ZVCommandResponsePtr response) { completion(checkedBytes(response)); };
}

platform::ErrorPtr ZVDictionaryCheck::invalidResponseDataError(const platform::Value& data) {
  return ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, "invalid response data - " + data.description(),
                                              data);
}

ZVCommandCompletionBlock ZVDictionaryCheck::requiringDictionary(ZVCommandCompletionBlock completion) {
  if (!completion) return nullptr;
  return [completion = std::move(completion)](ZVCommandResponsePtr response) { completion(checked(response)); };
}
