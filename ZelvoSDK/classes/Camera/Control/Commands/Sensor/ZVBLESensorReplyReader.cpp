/*
 * Wraps a caller's completion so that a command's reader sees only dictionary data from a reply
 * without an error. The reader then builds the final response, either with parsed() from a
 * parser's outcome or with valueForKey() straight from the dictionary.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVCommandCompletionBlock ZVBLESensorReplyReader::completion(ZVCommandCompletionBlock completionBlock, Reader reader) {
  return [completionBlock = std::move(completionBlock), reader = std::move(reader)](ZVCommandResponsePtr reply) {
    // Without a completion nobody takes the result, so the reader is not run.
    if (!completionBlock) return;
    // A null reply is forwarded as null, so the caller's completion must be ready for one.
    if (!reply || reply->error()) {
      completionBlock(std::move(reply));
      return;
    }
    if (!reply->data().dictionaryPtr()) {
      ZVCommandResponse::completeWithError(completionBlock, ZVDictionaryCheck::invalidResponseDataError(reply->data()));
      return;
    }
    completionBlock(reader(reply->data()));
  };
}

// A null result leaves the error as it came, and a result without an error goes out as plain data;
// only when both are present is the result attached to the error.
ZVCommandResponsePtr ZVBLESensorReplyReader::parsed(platform::Value result, platform::ErrorPtr error) {
  // A response carries data or an error: a partial result travels in the error.
  if (error && !result.isNull()) error = ZVSDKError::errorByAddingDeveloperData(error, result);
  return ZVCommandResponse::commandResponseWithData(std::move(result), std::move(error));
}

ZVBLESensorReplyReader::Reader ZVBLESensorReplyReader::valueForKey(std::string_view key) {
  // The key is copied into the lambda because the reader runs later, when the characters behind
  // the string_view may be gone.
  return [key = std::string(key)](const platform::Value& dictionary) {
    const platform::Value* value = dictionary.find(key);
    return ZVCommandResponse::commandResponseWithData(value ? *value : platform::Value(), nullptr);
  };
}

// Meant to be returned from controlArguments() in place of a query.
ZVRequestArguments ZVBLESensorReplyReader::missingParameter(std::string_view key) {
  return ZVRequestArguments::refused(
      ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, ZVSDKError::mainBundleLocalizedString(key)));
}
