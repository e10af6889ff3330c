#pragma once
// Switches the automatic reconnection of all the camera's sensors on or off; the reply comes back
// unchanged. HTTP control API only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorSetAutoconnectCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorSetAutoconnectCommand(bool autoConnect) : autoConnect_(autoConnect) {}

  bool autoConnect() const { return autoConnect_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  bool autoConnect_;
};
