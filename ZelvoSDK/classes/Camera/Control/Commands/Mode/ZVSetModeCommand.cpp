/*
 * Sends a mode choice over three transports, each with its own encoding; the legacy one leaves out
 * the mode group.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"

#include <limits>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Mode,
    .legacy = ZVSetModeCommand::kLegacyForm,
    .ble = ZVBLEForm::command(3),
    .control = ZVControlForm{.path = "/zv/zvControl/command/sub_mode", .query = {"mode", "sub_mode"}},
};

}  // namespace

const ZVCommandDescription& ZVSetModeCommand::description() const { return kDescription; }

ZVRequestArguments ZVSetModeCommand::legacyArguments() const {
  // Mode 255 passes unchanged, while 256 becomes the largest int64, keeping it out of range; a
  // plain cast could turn a huge value negative.
  const int64_t mode = modeValue_ > 255 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(modeValue_);
  return ZVRequestArguments::legacyParameter(mode);
}

ZVRequestArguments ZVSetModeCommand::bleArguments() const {
  // The group goes first, then the mode; a mode of 300 is sent as 44.
  return {.parameters = {{static_cast<uint8_t>(modeGroupValue_)}, {static_cast<uint8_t>(modeValue_)}}};
}

ZVRequestArguments ZVSetModeCommand::controlArguments() const {
  return {.query = {std::to_string(modeGroupValue_), std::to_string(modeValue_)}};
}
