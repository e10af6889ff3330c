#pragma once
// What the sensor commands that read data share: a reply with an error passes unchanged; data
// that is not a dictionary is SDK error 9 without data (the data only in the error's developer
// data); a dictionary goes to the command's reader.
// Also the refusal of a command whose sensor or scan result is missing. Stateless.

#include <functional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorReplyReader {
 public:
  ZVBLESensorReplyReader() = delete;

  using Reader = std::function<ZVCommandResponsePtr(const platform::Value& dictionary)>;

  // The completion of a reading command.
  static ZVCommandCompletionBlock completion(ZVCommandCompletionBlock completionBlock, Reader reader);
  // The reader's answer of a parser's result and error, both as they come: a partial result
  // next to an error (a whitelist page cut at a bad device) is the error's developer data.
  static ZVCommandResponsePtr parsed(platform::Value result, platform::ErrorPtr error);
  // The value under `key`, unchecked; none when it is missing.
  static Reader valueForKey(std::string_view key);

  // SDK error 10 with the host's text for `key` ("Sensor parameter required", "Scan result
  // parameter required").
  static ZVRequestArguments missingParameter(std::string_view key);
};
