/*
 * Offers one on/off flag over three transports, each with its own encoding: a raw byte for the
 * legacy path, a one-byte parameter for BLE, and a text digit for HTTP.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVLocateCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_LocateId,
    .legacy = ZVLegacyForm{.path = "/camera/LL"},
    .ble = ZVBLEForm::command(22),
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/locate", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVLocateCommand::description() const { return kDescription; }

ZVRequestArguments ZVLocateCommand::legacyArguments() const { return {.bytes = {locateOn_ ? uint8_t{1} : uint8_t{0}}}; }

ZVRequestArguments ZVLocateCommand::bleArguments() const {
  // The outer braces are the parameter list, the inner ones the bytes of its single parameter.
  return {.parameters = {{locateOn_ ? uint8_t{1} : uint8_t{0}}}};
}

// Text, not a raw byte: on is the character "1" (0x31), not 0x01.
ZVRequestArguments ZVLocateCommand::controlArguments() const { return {.query = {locateOn_ ? "1" : "0"}}; }
