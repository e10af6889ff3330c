#pragma once
// Presses (true) or releases (false) the shutter: starts or stops a recording, takes a picture.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVShutterCommand : public ZVDescribedCommand {
 public:
  explicit ZVShutterCommand(bool shutterOn) : shutterOn_(shutterOn) {}

  bool shutterOn() const { return shutterOn_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  bool shutterOn_;
};
