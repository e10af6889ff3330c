#pragma once
// Starts or stops the HTTP live-streaming preview of a legacy camera, over the legacy protocol
// only.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVHLSStreamCommand : public ZVDescribedCommand {
 public:
  explicit ZVHLSStreamCommand(bool startStream) : startStream_(startStream) {}

  bool startStream() const { return startStream_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments legacyArguments() const override;

 private:
  bool startStream_;
};
