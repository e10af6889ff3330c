/*
 * Sends a speed ramp value either as a protobuf enum on the BLE command channel or as a decimal
 * HTTP query value. Both forms come from the same member.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_zipflow_speed_ramp.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ZipflowSpeedRamp,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x6D),
    .control = ZVControlForm{.path = "/zv/zvControl/command/zipflow_speed_ramp", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVZipflowSpeedRampCommand::description() const { return kDescription; }

ZVRequestArguments ZVZipflowSpeedRampCommand::bleArguments() const {
  Builder<VORP_RequestSetZipflowSpeedRamp> builder;
  // The value is cast to the enum without a range check, and only its low 32 bits are kept.
  builder->set_zipflow_speed_ramp(static_cast<VORP_EnumZipflowSpeedRamp>(static_cast<uint32_t>(value_)));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVZipflowSpeedRampCommand::controlArguments() const {
  // The number itself is sent, not a name: a value of 2 becomes the text 2.
  return {.query = {std::to_string(static_cast<int64_t>(value_))}};
}
