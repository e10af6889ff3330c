/*
 * Turns a JSON reply into a read-only object and prints it for logs. The factory fills a fresh
 * object through its private fields and hands it out as pointer to const, so nothing changes it
 * afterwards.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCommandResponse.h"

#include <sstream>

#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

std::shared_ptr<const ZVFirmwareUpdateCommandResponse> ZVFirmwareUpdateCommandResponse::firmwareUpdateCommandResponseFromJSON(
    const platform::Value& json, platform::ErrorPtr* error) {
  if (!json.isDictionary()) {
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("Invalid data"));
    return nullptr;
  }
  auto response = std::make_shared<ZVFirmwareUpdateCommandResponse>();
  response->status_ = jsonUInt32ForKey(&json, "status");
  // The text fields stay optional, so a reply without them can be told from one with empty text.
  response->message_ = jsonStringForKey(&json, "message");
  response->sha1_ = jsonStringForKey(&json, "sha1");
  // A count only as a JSON number.
  if (const auto bytes = jsonNumberForKey(&json, "bytes_complete")) response->bytesCompleted_ = bytes->toUInt64();
  response->completed_ = jsonBoolForKey(&json, "complete");
  // Success clears the caller's error, so an older error left in that variable can't be taken for
  // this call's result.
  if (error) *error = nullptr;
  return response;
}

std::string ZVFirmwareUpdateCommandResponse::description() const {
  std::ostringstream text;
  text << "<ZVFirmwareUpdateCommandResponse: " << static_cast<const void*>(this) << ", status: " << status_
       << ", message: " << message_.value_or("(null)") << ", sha1: " << sha1_.value_or("(null)")
       << ", bytesCompleted: " << bytesCompleted_ << ", completed: " << (completed_ ? "YES" : "NO") << ">";
  return text.str();
}
