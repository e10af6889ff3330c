/*
 * Describes the request that clears the new media flag, as a protobuf command over BLE and as a
 * fixed path over HTTP. The class overrides no argument method, so the static description is all
 * it contributes to the request.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadNewMediaFlagClearCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

namespace {

// The clear request has no fields, so it carries no parameter.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MobileOffloadNewMediaFlagClear,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x7C),
    .control = ZVControlForm{.path = "/zv/zvControl/command/mobile_offload/clear_new_media_flag"},
};

}  // namespace

const ZVCommandDescription& ZVMobileOffloadNewMediaFlagClearCommand::description() const { return kDescription; }
