#pragma once
// Starts or stops the live-preview stream through the control API's execute request.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLTPStreamZvControlCommand : public ZVDescribedCommand {
 public:
  // Start (or restart) the stream when set, stop it when clear.
  explicit ZVLTPStreamZvControlCommand(bool startStream) : startStream_(startStream) {}

  bool startStream() const { return startStream_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  bool startStream_;
};
