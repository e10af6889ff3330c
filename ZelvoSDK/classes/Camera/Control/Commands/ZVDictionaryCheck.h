#pragma once
// The reply rule of the commands whose answer must be a JSON object: a response without error
// whose data is not a dictionary becomes SDK error 9 "invalid response data - <data>". A response
// never carries data and an error together, so the data is kept in the error, under
// kZVSDKErrorDeveloperDataKey. Every other response passes unchanged. Stateless; any thread.

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"

class ZVDictionaryCheck {
 public:
  ZVDictionaryCheck() = delete;

  static ZVCommandResponsePtr checked(const ZVCommandResponsePtr& response);
  // `completion` behind the check; empty stays empty.
  static ZVCommandCompletionBlock requiringDictionary(ZVCommandCompletionBlock completion);
};
