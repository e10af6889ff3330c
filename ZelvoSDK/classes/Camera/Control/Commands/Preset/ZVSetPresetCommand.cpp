/*
 * Loads a preset by id, as a plain BLE command with raw bytes rather than a protobuf message, or
 * as an HTTP control request with the id in decimal.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SetPreset,
    .ble = ZVBLEForm::command(64),
    .control = ZVControlForm{.path = "/zv/zvControl/preset/load", .query = {"id"}},
};

}  // namespace

const ZVCommandDescription& ZVSetPresetCommand::description() const { return kDescription; }

ZVRequestArguments ZVSetPresetCommand::bleArguments() const {
  // Shifting the high byte out first fixes the byte order whatever the host's own: id 0x00010203
  // becomes 00 01 02 03.
  const auto id = static_cast<uint32_t>(value_);
  return {.parameters = {{static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
                          static_cast<uint8_t>(id)}}};
}

ZVRequestArguments ZVSetPresetCommand::controlArguments() const { return {.query = {std::to_string(value_)}}; }
