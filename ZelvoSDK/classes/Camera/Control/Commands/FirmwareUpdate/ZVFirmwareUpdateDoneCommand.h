#pragma once
// Ends a first-generation firmware download; over the HTTP control API it says whether the camera
// asks its user before updating (the legacy request always asks).

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVFirmwareUpdateDoneCommand : public ZVDescribedCommand {
 public:
  explicit ZVFirmwareUpdateDoneCommand(bool promptUser = false) : promptUser_(promptUser) {}

  bool promptUser() const { return promptUser_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override { return {.query = {promptUser_ ? "1" : "0"}}; }

 private:
  bool promptUser_;
};
