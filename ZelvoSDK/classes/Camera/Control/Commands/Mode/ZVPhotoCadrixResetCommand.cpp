/*
 * Describes the photo reset for two transports: BLE command 12 with the constant parameter 1, or a
 * fixed path over the control API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVPhotoCadrixResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_PhotoCadrixResetToDefault,
    .ble = ZVBLEForm::commandWithParameter(12, 1),
    .control = ZVControlForm{.path = "/zv/zvControl/command/photo/cadrix/reset"},
};

}  // namespace

const ZVCommandDescription& ZVPhotoCadrixResetCommand::description() const { return kDescription; }
