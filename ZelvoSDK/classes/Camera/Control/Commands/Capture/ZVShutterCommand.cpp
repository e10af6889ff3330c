/*
 * Encodes the shutter state once per transport, and the three forms must agree: pressed is byte 1
 * on the legacy path, byte 1 as the only BLE parameter, and the text "1" in the HTTP query.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVShutterCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Shutter,
    .legacy = ZVLegacyForm{.path = "/morvek/SH"},
    .ble = ZVBLEForm::command(1),
    .control = ZVControlForm{.path = "/zv/zvControl/command/shutter", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVShutterCommand::description() const { return kDescription; }

ZVRequestArguments ZVShutterCommand::legacyArguments() const { return {.bytes = {shutterOn_ ? uint8_t{1} : uint8_t{0}}}; }

ZVRequestArguments ZVShutterCommand::bleArguments() const {
  // One parameter of one byte, hence the nested braces.
  return {.parameters = {{shutterOn_ ? uint8_t{1} : uint8_t{0}}}};
}

ZVRequestArguments ZVShutterCommand::controlArguments() const { return {.query = {shutterOn_ ? "1" : "0"}}; }
