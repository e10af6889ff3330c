/*
 * Sends the same mode value over BLE and over the control path, in binary for the first and as
 * decimal text for the second. The description has no legacy form, and no legacy arguments are
 * built.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeV2Command.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "platform/foundation/ByteWriter.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SetMode,
    .ble = ZVBLEForm::command(62),
    .control = ZVControlForm{.path = "/zv/zvControl/command/set_mode", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVSetModeV2Command::description() const { return kDescription; }

ZVRequestArguments ZVSetModeV2Command::bleArguments() const {
  // 1000 is 0x03E8 and goes out as the bytes 03 E8.
  return {.parameters = {platform::ByteWriter().writeU16BE(static_cast<uint16_t>(value_)).take()}};
}

ZVRequestArguments ZVSetModeV2Command::controlArguments() const { return {.query = {std::to_string(value_)}}; }
