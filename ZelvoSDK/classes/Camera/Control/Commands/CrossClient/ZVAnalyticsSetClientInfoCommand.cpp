/*
 * Announces the client type over BLE or HTTP. The BLE form needs a protobuf message, built in
 * bleArguments(); the HTTP form lists no query keys, so the path alone carries the meaning.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVAnalyticsSetClientInfoCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_client_info.pb.h"

namespace {

constexpr uint8_t kSetClientInfoActionId = 0x7E;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_AnalyticsSetClientInfo,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, kSetClientInfoActionId),
    .control = ZVControlForm{.path = "/zv/zvControl/command/set_client_info"},
};

}  // namespace

const ZVCommandDescription& ZVAnalyticsSetClientInfoCommand::description() const { return kDescription; }

ZVRequestArguments ZVAnalyticsSetClientInfoCommand::bleArguments() const {
  Builder<VORP_RequestSetClientInfo> builder;
  // Set explicitly because the flag is the whole content of the BLE request; without it the
  // message would tell the camera nothing.
  builder->set_developer_prog_accessory(true);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
