/*
 * Supplies only the BLE and HTTP forms of a request that carries no arguments, so the description
 * is all this command has to define.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagMomentCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_TagMoment,
    .ble = ZVBLEForm::command(24),
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/tag_moment"},
};

}  // namespace

const ZVCommandDescription& ZVTagMomentCommand::description() const { return kDescription; }
