/*
 * Carries one active flag either as a protobuf message on the BLE command channel or as an HTTP
 * query value. The description names both routes, and each has its own argument method reading the
 * same member.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeedRampActiveCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_zipflow_speed_ramp_active.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ZipflowSpeedRampActive,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x6C),
    .control = ZVControlForm{.path = "/zv/zvControl/command/zipflow_speed_ramp_active", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVZipflowSpeedRampActiveCommand::description() const { return kDescription; }

ZVRequestArguments ZVZipflowSpeedRampActiveCommand::bleArguments() const {
  Builder<VORP_RequestSetZipflowSpeedRampActive> builder;
  // Set for false too, so switching off is stated in the message in the same way as switching on.
  builder->set_active(active_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVZipflowSpeedRampActiveCommand::controlArguments() const {
  // One value for the one name p: true gives 1, false gives 0.
  return {.query = {active_ ? "1" : "0"}};
}
