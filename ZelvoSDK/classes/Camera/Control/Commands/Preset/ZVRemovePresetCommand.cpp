/*
 * Removes a preset by its identifier. The class supplies just the description and the arguments
 * for each transport: a protobuf message over BLE, a single query value over the HTTP control API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVRemovePresetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_preset.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_RemovePreset,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x6E),
    .control = ZVControlForm{.path = "/zv/zvControl/preset/remove", .query = {"id"}},
};

}  // namespace

const ZVCommandDescription& ZVRemovePresetCommand::description() const { return kDescription; }

ZVRequestArguments ZVRemovePresetCommand::bleArguments() const {
  Builder<VORP_RequestSetPresetRemove> builder;
  // The message field takes a 32-bit number, so BLE carries the identifier cast to uint32_t, while
  // the HTTP request writes the stored number in decimal without that cast.
  builder->set_preset_id(static_cast<uint32_t>(presetIdentifier_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVRemovePresetCommand::controlArguments() const {
  // The single value pairs by position with the one query name, "id", in kDescription.
  return {.query = {std::to_string(presetIdentifier_)}};
}
