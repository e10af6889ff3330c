/*
 * Checks a beacon and sends its three components as query text. The query keys are the constants
 * the get command reads its reply with, so both directions use the same names.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconSetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The order of these keys must match the order of the values in controlArguments().
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_BeaconSet,
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/set_beacon",
                             .query = {kBeaconGetCommandResponse_UUIDKey, kBeaconGetCommandResponse_MajorKey,
                                       kBeaconGetCommandResponse_MinorKey}},
};

}  // namespace

const ZVCommandDescription& ZVBeaconSetCommand::description() const { return kDescription; }

platform::ErrorPtr ZVBeaconSetCommand::isBeaconValid() const {
  if (!beacon_) return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Beacon required for request");
  // Tests presence only, so a major or minor of 0 can be sent.
  if (!beacon_->UUID() || !beacon_->major() || !beacon_->minor()) {
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Invalid/missing beacon components");
  }
  return nullptr;
}

ZVRequestArguments ZVBeaconSetCommand::controlArguments() const {
  // This has to run first, because the next line dereferences the beacon and all three components;
  // a major of 7 then goes out as "7".
  if (auto error = isBeaconValid()) return ZVRequestArguments::refused(std::move(error));
  return {.query = {*beacon_->UUID(), std::to_string(*beacon_->major()), std::to_string(*beacon_->minor())}};
}
