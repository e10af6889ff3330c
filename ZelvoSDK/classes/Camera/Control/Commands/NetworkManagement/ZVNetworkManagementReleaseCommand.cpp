#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementReleaseCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

namespace {

// The release message has no fields, so the payload is the two id bytes alone.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkRelease,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x78),
};

}  // namespace

const ZVCommandDescription& ZVNetworkManagementReleaseCommand::description() const { return kDescription; }
