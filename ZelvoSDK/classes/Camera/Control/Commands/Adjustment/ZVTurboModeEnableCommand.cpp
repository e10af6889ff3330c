/*
 * Turns a flag into the one query value of an HTTP control request.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVTurboModeEnableCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TurboModeEnable,
    .control = ZVControlForm{.path = "/zv/zvTurbo", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVTurboModeEnableCommand::description() const { return kDescription; }

// The flag goes as the digit 1 or 0, not as true or false.
ZVRequestArguments ZVTurboModeEnableCommand::controlArguments() const { return {.query = {enable_ ? "1" : "0"}}; }
