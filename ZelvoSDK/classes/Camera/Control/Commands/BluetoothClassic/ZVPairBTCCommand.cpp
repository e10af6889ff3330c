/*
 * Sends the pairing request value as a one-field protobuf message over the network management
 * channel.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVPairBTCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/BluetoothClassic/ZVBTCRequestMessage.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

namespace {

// Must stay different from the connect command's 0x07: with the same channel, feature id and
// payload layout, nothing else separates a pairing request from a connect request.
constexpr uint8_t kPairBtcActionId = 0x05;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WirelessPairBtc,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kWirelessManagementFeatureId,
                               kPairBtcActionId),
};

}  // namespace

const ZVCommandDescription& ZVPairBTCCommand::description() const { return kDescription; }

ZVRequestArguments ZVPairBTCCommand::bleArguments() const {
  return {.parameters = ZVBTCRequestMessage::parameters(request_)};
}
