#pragma once
// Starts or stops the live-preview stream of a legacy camera, over the legacy protocol only, in
// two requests: the preview operation "/camera/PV" (parameter 2 to start, 0 to stop), then, however
// that went, the accessory's stream feeder "/zv/zvExec" with a JSON reply that must be an object.
// The completion receives the second answer.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVLTPStreamZvExecLegacyCommand : public ZVDescribedCommand {
 public:
  explicit ZVLTPStreamZvExecLegacyCommand(bool startStream) : startStream_(startStream) {}

  bool startStream() const { return startStream_; }
  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments legacyArguments() const override;

 private:
  bool startStream_;
};
