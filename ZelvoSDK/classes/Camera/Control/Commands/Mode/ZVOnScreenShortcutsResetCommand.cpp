/*
 * Describes the shortcuts reset for two transports: an empty protobuf request on the BLE command
 * channel, or a fixed path over the control API. Nothing varies between calls, so no arguments are
 * overridden.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVOnScreenShortcutsResetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_OnscreenShortcutsReset,
    // An empty VORP_RequestShortcutsReset has no bytes, so the request carries no parameter.
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x6F),
    .control = ZVControlForm{.path = "/zv/zvControl/command/onscreen_shortcuts_reset"},
};

}  // namespace

const ZVCommandDescription& ZVOnScreenShortcutsResetCommand::description() const { return kDescription; }
