/*
 * Describes a reset that needs no arguments: command 63 over BLE, or a fixed path over the control
 * API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVCadrixResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CadrixResetToDefault,
    .ble = ZVBLEForm::command(63),
    .control = ZVControlForm{.path = "/zv/zvControl/command/cadrix/reset"},
};

}  // namespace

const ZVCommandDescription& ZVCadrixResetCommand::description() const { return kDescription; }
