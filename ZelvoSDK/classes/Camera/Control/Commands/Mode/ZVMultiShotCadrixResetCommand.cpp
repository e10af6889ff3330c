/*
 * Describes the multi-shot reset for two transports: BLE command 11 with the constant parameter 1,
 * or a fixed path over the control API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVMultiShotCadrixResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MultishotCadrixResetToDefault,
    .ble = ZVBLEForm::commandWithParameter(11, 1),
    .control = ZVControlForm{.path = "/zv/zvControl/command/multi_shot/cadrix/reset"},
};

}  // namespace

const ZVCommandDescription& ZVMultiShotCadrixResetCommand::description() const { return kDescription; }
