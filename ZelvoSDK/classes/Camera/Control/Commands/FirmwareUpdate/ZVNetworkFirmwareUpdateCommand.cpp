/*
 * Sends a firmware update option to the camera as a protobuf message over BLE: the constant
 * description says how the message is addressed, and bleArguments() supplies its bytes.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVNetworkFirmwareUpdateCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_otaupdate.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkFwUpdate,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x7A),
};

}  // namespace

const ZVCommandDescription& ZVNetworkFirmwareUpdateCommand::description() const { return kDescription; }

ZVRequestArguments ZVNetworkFirmwareUpdateCommand::bleArguments() const {
  Builder<VORP_RequestSetOTAUpdate> builder;
  // The option passes through 32 bits on its way to the enum, so 2, 5 and 6 arrive as they are and
  // no higher bits reach the message.
  builder->set_ota_cmd(static_cast<VORP_EnumOTACmd>(static_cast<uint32_t>(option_)));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
