/*
 * Supplies the BTC status base class with the pairing action id and a serializer for the pairing
 * response. Beyond that the class adds only its factory and the identifier that names the command.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPairBTCStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraPairBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::shared_ptr<ZVPairBTCStatusCommand> ZVPairBTCStatusCommand::create() {
  return std::shared_ptr<ZVPairBTCStatusCommand>(new ZVPairBTCStatusCommand());
}

ZVPairBTCStatusCommand::ZVPairBTCStatusCommand()
    : ZVBTCStatusCommandBase(kActionId, std::make_shared<ZVBLECameraPairBtcResponseSerializer>()) {}

std::string_view ZVPairBTCStatusCommand::identifier() const { return kZVCameraCommand_WirelessPairBtcStatus; }
