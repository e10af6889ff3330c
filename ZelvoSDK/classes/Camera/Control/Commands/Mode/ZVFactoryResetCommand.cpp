/*
 * Sends the reset type as the single query item "p", over the control API only.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVFactoryResetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FactoryReset,
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/factory_reset", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVFactoryResetCommand::description() const { return kDescription; }

// The type goes out in decimal, so 2 is sent as "p=2".
ZVRequestArguments ZVFactoryResetCommand::controlArguments() const { return {.query = {std::to_string(type_)}}; }
