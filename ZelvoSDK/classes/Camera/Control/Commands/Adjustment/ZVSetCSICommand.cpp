/*
 * Packs a key and an integer value into a protobuf message and sends it on the BLE settings
 * channel.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Adjustment/ZVSetCSICommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_csivalue.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SetCSI,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Settings, ZVProtoBufIdentifiers::kSettingFeatureId, 0x7B),
};

}  // namespace

const ZVCommandDescription& ZVSetCSICommand::description() const { return kDescription; }

ZVRequestArguments ZVSetCSICommand::bleArguments() const {
  Builder<VORP_RequestSetCSIValue> builder;
  // Going through uint32_t keeps the low 32 bits, and the signed cast then keeps their pattern:
  // 0x100000005 is sent as 5, and 0xFFFFFFFF as -1.
  builder->set_csi_key(static_cast<int32_t>(static_cast<uint32_t>(key_)));
  builder->set_csi_int(static_cast<int32_t>(static_cast<uint32_t>(value_)));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
