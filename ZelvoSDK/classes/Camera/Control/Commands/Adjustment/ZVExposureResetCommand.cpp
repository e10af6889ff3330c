/*
 * Resets exposure through the same path as the exposure command, with a fixed query.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVExposureResetCommand.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// The value 0 is part of the description, so the class needs no controlArguments.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ExposureSelectReset,
    .control = ZVControlForm{.path = "/zv/zvControl/command/liveview/exposure_mode", .query = {{"mode", "0"}}},
};

}  // namespace

const ZVCommandDescription& ZVExposureResetCommand::description() const { return kDescription; }

std::string ZVExposureResetCommand::debugDescription() const {
  char text[160];
  // Printing by length needs no terminating zero, and snprintf cuts text that exceeds the buffer.
  std::snprintf(text, sizeof text, "< ZVExposureResetCommand: %p, identifier: %.*s >", static_cast<const void*>(this),
                static_cast<int>(identifier().size()), identifier().data());
  return text;
}
