/*
 * Reports the outcome of pairing and the device name over BLE or HTTP. The description declares
 * both forms, and each transport has its own argument method that turns the same two fields into a
 * protobuf message or into query values.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairingCompleteCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/request_pairing_finish.pb.h"

namespace {

constexpr uint8_t kPairingFinishActionId = 0x01;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WirelessPairingComplete,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kWirelessManagementFeatureId,
                               kPairingFinishActionId),
    .control = ZVControlForm{.path = "/zv/zvControl/command/wireless/pair/complete", .query = {"success", "deviceName"}},
};

}  // namespace

const ZVCommandDescription& ZVPairingCompleteCommand::description() const { return kDescription; }

ZVRequestArguments ZVPairingCompleteCommand::bleArguments() const {
  // Only an absent name is refused. An empty string counts as present and is sent as the phone
  // name.
  if (!deviceName_) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "device name required"));
  }
  Builder<RequestPairingFinish> builder;
  builder->set_result(success_ ? EnumPairingFinishStateSuccess : EnumPairingFinishStateFailed);
  builder->set_phone_name(*deviceName_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

ZVRequestArguments ZVPairingCompleteCommand::controlArguments() const {
  // The values follow the order of the query names in the description: a success with the name
  // "Phone" gives success=1 and deviceName=Phone.
  return {.query = {success_ ? "1" : "0", deviceName_.value_or("")}};
}
