/*
 * Gives a mode-group selection its three wire forms and the arguments for each. The legacy form
 * borrows the request of ZVSetModeCommand and translates the group into a mode, so it is the one
 * form here that can refuse a value; the BLE and control forms pass on the group number itself.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ModeGroup,
    // The legacy mode request of ZVSetModeCommand, with the mode the group maps to.
    .legacy = ZVSetModeCommand::kLegacyForm,
    .ble = ZVBLEForm::command(2),
    .control = ZVControlForm{.path = "/zv/zvControl/command/mode", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVSetModeGroupCommand::description() const { return kDescription; }

ZVRequestArguments ZVSetModeGroupCommand::legacyArguments() const {
  // Group 4 maps to mode 7, so the byte can't be computed as the group less one.
  switch (modeGroupValue_) {
    case 1: return {.bytes = {0}};
    case 2: return {.bytes = {1}};
    case 3: return {.bytes = {2}};
    case 4: return {.bytes = {7}};
    default:
      return ZVRequestArguments::refused(ZVSDKError::errorWithCode(
          ZVSDKErrorCodeInvalidParameter, "unsupported mode: " + std::to_string(modeGroupValue_)));
  }
}

ZVRequestArguments ZVSetModeGroupCommand::bleArguments() const {
  // One parameter of one byte, untranslated: group 4 goes out as 4 here, not as the legacy 7.
  return {.parameters = {{static_cast<uint8_t>(modeGroupValue_)}}};
}

ZVRequestArguments ZVSetModeGroupCommand::controlArguments() const {
  return {.query = {std::to_string(modeGroupValue_)}};
}
