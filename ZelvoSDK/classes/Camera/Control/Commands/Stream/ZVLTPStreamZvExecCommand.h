#pragma once
// Starts or stops the live-preview stream through the camera's exec request (older firmware).

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLTPStreamZvExecCommand : public ZVDescribedCommand {
 public:
  // Start (or restart) the stream when set, stop it when clear.
  explicit ZVLTPStreamZvExecCommand(bool startStream) : startStream_(startStream) {}

  bool startStream() const { return startStream_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  bool startStream_;
};
