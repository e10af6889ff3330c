#pragma once
// Asks the camera for its identity (model, firmware version, serial number, access point...). Over BLE the reply
// serializer reads it into {"info": fields}; over the HTTP control API the reply must be a JSON
// object, the description's info under "info". The legacy protocol refuses it.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCameraInfoCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;
};
