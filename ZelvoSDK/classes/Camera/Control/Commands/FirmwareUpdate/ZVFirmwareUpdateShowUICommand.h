/*
 * Turns a flag fixed at construction into the one query value that the V2 base class sends.
 */
#pragma once
// Shows (true) or hides the camera's own firmware update screen.

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

class ZVFirmwareUpdateShowUICommand : public ZVFirmwareUpdateV2Command {
 public:
  explicit ZVFirmwareUpdateShowUICommand(bool option) : option_(option) {}

  bool option() const { return option_; }
  const ZVCommandDescription& description() const override;

 protected:
  // Pairs with the row's only query name: true gives request=showui, false request=hideui.
  ZVRequestArguments controlArguments() const override { return {.query = {option_ ? "showui" : "hideui"}}; }

 private:
  bool option_;
};
