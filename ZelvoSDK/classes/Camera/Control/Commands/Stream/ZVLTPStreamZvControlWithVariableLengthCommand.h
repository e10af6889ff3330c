#pragma once
// Starts or stops the live-preview stream in its second protocol version ("a1" = "proto_v2" on start).

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLTPStreamZvControlWithVariableLengthCommand : public ZVDescribedCommand {
 public:
  // Start (or restart) the stream when set, stop it when clear.
  explicit ZVLTPStreamZvControlWithVariableLengthCommand(bool startStream) : startStream_(startStream) {}

  bool startStream() const { return startStream_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  bool startStream_;
};
