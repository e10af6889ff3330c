/*
 * Fetches the beacon over HTTP and turns the JSON reply into a typed object. The execute override
 * wraps the caller's block: failed replies go through as they came, the others are parsed by
 * beaconOfReply(), and the caller gets either a beacon or an invalid-data error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_BeaconGet,
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/get_beacon"},
};

}  // namespace

const ZVCommandDescription& ZVBeaconGetCommand::description() const { return kDescription; }

std::shared_ptr<const ZVCameraBeacon> ZVBeaconGetCommand::beaconOfReply(const platform::Value& reply) {
  const auto uuid = jsonStringForKey(&reply, kBeaconGetCommandResponse_UUIDKey);
  const auto major = jsonNumberForKey(&reply, kBeaconGetCommandResponse_MajorKey);
  const auto minor = jsonNumberForKey(&reply, kBeaconGetCommandResponse_MinorKey);
  // These tests ask whether each value is present, not whether it is non-zero, so a major or minor
  // of 0 is accepted.
  if (!uuid || !major || !minor) return nullptr;
  auto beacon = ZVCameraBeacon::beaconWithUUID(*uuid, major->toInt64(), minor->toInt64());
  // The text may be there and still not give a UUID; a beacon without one counts as no beacon.
  return beacon->UUID() ? beacon : nullptr;
}

void ZVBeaconGetCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
        if (!completionBlock) return;
        // Must come before the data is read: a null reply has none, and a transport error should
        // reach the caller unchanged.
        if (!reply || reply->error()) {
          completionBlock(std::move(reply));
          return;
        }
        // Checked apart from the fields so that a non-object reply gets its own message.
        if (!reply->data().dictionaryPtr()) {
          ZVCommandResponse::completeWithError(
              completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid response data"));
          return;
        }
        auto beacon = beaconOfReply(reply->data());
        if (!beacon) {
          ZVCommandResponse::completeWithError(
              completionBlock,
              ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Missing or invalid response parameters"));
          return;
        }
        completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value::object(beacon), nullptr));
      });
}
