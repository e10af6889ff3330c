/*
 * Resets one preset, named by its identifier. It overrides no execute method: it provides a
 * description and the arguments for BLE (a protobuf message) and for the HTTP control API (a query
 * value).
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVResetPresetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_preset.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ResetPreset,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x75),
    .control = ZVControlForm{.path = "/zv/zvControl/preset/reset", .query = {"id"}},
};

}  // namespace

const ZVCommandDescription& ZVResetPresetCommand::description() const { return kDescription; }

ZVRequestArguments ZVResetPresetCommand::bleArguments() const {
  Builder<VORP_RequestSetPresetFactoryReset> builder;
  // Only the low 32 bits fit the message field: 4294967297 (2^32 + 1) would go out as 1 here, but
  // in full through controlArguments().
  builder->set_preset_id(static_cast<uint32_t>(presetIdentifier_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVResetPresetCommand::controlArguments() const {
  return {.query = {std::to_string(presetIdentifier_)}};
}
