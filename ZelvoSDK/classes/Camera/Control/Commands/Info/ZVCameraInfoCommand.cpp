/*
 * Describes the camera info request for two transports, BLE command 60 and an HTTP control path
 * whose reply must be a dictionary, and leaves running it to the base class.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraInfoResponseSerializer.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Info,
    .ble = ZVBLEForm::command(60, ZVBLEReply<ZVBLECameraInfoResponseSerializer>),
    .control = ZVControlForm{.path = "/zv/zvControl/info", .requiresDictionary = true},
};

}  // namespace

const ZVCommandDescription& ZVCameraInfoCommand::description() const { return kDescription; }
