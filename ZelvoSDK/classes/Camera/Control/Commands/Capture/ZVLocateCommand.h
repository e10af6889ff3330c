#pragma once
// Switches the camera's locate signal (beeps and lights) on or off.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLocateCommand : public ZVDescribedCommand {
 public:
  explicit ZVLocateCommand(bool locateOn) : locateOn_(locateOn) {}

  bool locateOn() const { return locateOn_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool locateOn_;
};
