/*
 * Describes a fixed request with nothing to fill in: the BLE form carries its parameter 1 in the
 * description and the control path has no query, so the class overrides no argument method.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVVideoCadrixResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_VideoCadrixResetToDefault,
    .ble = ZVBLEForm::commandWithParameter(10, 1),
    .control = ZVControlForm{.path = "/zv/zvControl/command/video/cadrix/reset"},
};

}  // namespace

const ZVCommandDescription& ZVVideoCadrixResetCommand::description() const { return kDescription; }
