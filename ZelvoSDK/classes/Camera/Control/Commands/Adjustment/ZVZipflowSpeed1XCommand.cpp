/*
 * Describes one on/off switch for two transports: a protobuf message on the BLE command channel
 * and an HTTP query. Both are built from the same flag, so a change to its meaning must be made in
 * both methods.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVZipflowSpeed1XCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_zipflow_speed1x.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ZipflowSpeed1x,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x71),
    .control = ZVControlForm{.path = "/zv/zvControl/command/zipflow_speed_1x", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVZipflowSpeed1XCommand::description() const { return kDescription; }

ZVRequestArguments ZVZipflowSpeed1XCommand::bleArguments() const {
  Builder<VORP_RequestSetZipflowSpeed1X> builder;
  // The field is set for off as well as on.
  builder->set_on(enable_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

// The single value pairs with the name p in kDescription.
ZVRequestArguments ZVZipflowSpeed1XCommand::controlArguments() const { return {.query = {enable_ ? "1" : "0"}}; }
