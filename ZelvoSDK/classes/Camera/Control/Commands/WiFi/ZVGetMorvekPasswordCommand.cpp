/*
 * Reads a password over the legacy protocol and converts the raw reply to text. The override runs
 * the described request through the legacy executor and decodes the answer in the callback. Errors
 * from the request pass through unchanged, while a reply that can't be decoded is turned into an
 * error here.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVGetMorvekPasswordCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The retry count is the number of repeats after the first attempt, hence six tries in total.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_GetMorvekPassword,
    .legacy = ZVLegacyForm{.path = "/morvek/sd", .retryCount = 5, .retryInterval = 1.0},
};

}  // namespace

const ZVCommandDescription& ZVGetMorvekPasswordCommand::description() const { return kDescription; }

void ZVGetMorvekPasswordCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                ZVCommandCompletionBlock completionBlock) {
  // The callback captures the completion but not this object, so decoding doesn't depend on the
  // command still existing.
  ZVLegacyCommandExecutor::execute(
      kDescription, legacyArguments(), sender,
      [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (!completionBlock) return;
        // This comes before any use of the data, since the response may be null. A null response
        // is handed on as null, so the completion must allow for it.
        if (!response || response->error()) {
          completionBlock(std::move(response));
          return;
        }
        const platform::Bytes* bytes = response->data().bytesPtr();
        // The pointer is null when the reply holds something other than raw bytes; the completion
        // then receives that data together with the error.
        if (!bytes) {
          // Not the accessory's answer.
          completionBlock(ZVCommandResponse::commandResponseWithData(
              response->data(), ZVDictionaryCheck::invalidResponseDataError(response->data())));
          return;
        }
        std::optional<std::string> password = ZVLegacyProtocolParser::parseMorvekPassword(*bytes);
        // The completion gets an empty value with this error, not the reply's bytes.
        if (!password) {
          // A refused read is no password at all, not an empty one.
          completionBlock(ZVCommandResponse::commandResponseWithData(
              platform::Value(), ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "invalid response data")));
          return;
        }
        // The password is moved into the response, whose null error marks success.
        completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value(std::move(*password)), nullptr));
      });
}
