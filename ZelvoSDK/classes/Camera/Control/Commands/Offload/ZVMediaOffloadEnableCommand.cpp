/*
 * Builds the protobuf request that turns media offload on or off. The static description fixes the
 * channel, feature and action of the request, while bleArguments serializes the stored flag into
 * its parameters for a send. The description has neither a legacy nor a control form, so BLE is
 * the one transport it offers.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadEnableCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_set_qvtenable.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaOffloadEnable,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Settings, ZVProtoBufIdentifiers::kSettingFeatureId, 0x7D),
};

}  // namespace

const ZVCommandDescription& ZVMediaOffloadEnableCommand::description() const { return kDescription; }

ZVRequestArguments ZVMediaOffloadEnableCommand::bleArguments() const {
  Builder<VORP_RequestSetQVTEnable> builder;
  builder->set_qvt_enable(enable_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}
