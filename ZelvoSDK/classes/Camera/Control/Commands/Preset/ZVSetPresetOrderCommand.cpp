/*
 * Changes a preset's position by sending its identifier and the new position together, as a
 * protobuf message over BLE or as two query values over the HTTP control API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetOrderCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_preset.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SetPresetOrder,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x77),
    .control = ZVControlForm{.path = "/zv/zvControl/preset/set_order", .query = {"id", "pos"}},
};

}  // namespace

const ZVCommandDescription& ZVSetPresetOrderCommand::description() const { return kDescription; }

ZVRequestArguments ZVSetPresetOrderCommand::bleArguments() const {
  Builder<VORP_RequestSetPresetOrder> builder;
  // Both message fields are 32 bits wide, so identifier and position are each cut to their low 32
  // bits; the HTTP form sends all 64 bits.
  builder->set_preset_id(static_cast<uint32_t>(presetIdentifier_));
  builder->set_preset_order(static_cast<uint32_t>(position_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVSetPresetOrderCommand::controlArguments() const {
  // Identifier first, then position, to match "id" and "pos" in kDescription; swapped values would
  // still form a well-formed request.
  return {.query = {std::to_string(presetIdentifier_), std::to_string(position_)}};
}
