/*
 * Ties the shared listening of the base class to one notification action and to the serializer
 * that decodes its outcome; the constructor is private, so instances are owned by the shared
 * pointer the base needs.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVConnectBTCStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraConnectBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::shared_ptr<ZVConnectBTCStatusCommand> ZVConnectBTCStatusCommand::create() {
  return std::shared_ptr<ZVConnectBTCStatusCommand>(new ZVConnectBTCStatusCommand());
}

ZVConnectBTCStatusCommand::ZVConnectBTCStatusCommand()
    : ZVBTCStatusCommandBase(kActionId, std::make_shared<ZVBLECameraConnectBtcResponseSerializer>()) {}

std::string_view ZVConnectBTCStatusCommand::identifier() const { return kZVCameraCommand_WirelessConnectBtcStatus; }
