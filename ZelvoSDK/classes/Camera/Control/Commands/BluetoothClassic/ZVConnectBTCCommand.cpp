/*
 * Sends the option as a protobuf request on the network management channel, with the payload built
 * by ZVBTCRequestMessage.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVConnectBTCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVBTCRequestMessage.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

namespace {

// The pair command shares this channel, feature id and message layout, so only the action id tells
// the two requests apart.
constexpr uint8_t kConnectBtcActionId = 0x07;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WirelessConnectBtc,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kWirelessManagementFeatureId,
                               kConnectBtcActionId),
};

}  // namespace

const ZVCommandDescription& ZVConnectBTCCommand::description() const { return kDescription; }

ZVRequestArguments ZVConnectBTCCommand::bleArguments() const {
  return {.parameters = ZVBTCRequestMessage::parameters(option_)};
}
