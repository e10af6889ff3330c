#pragma once
// The global telemetry block (ZVMF) of a media file, as raw bytes, over the HTTP control API
// only. Refuses without an item or with unsafe names (SDK error 4 or 10); an empty reply is SDK
// error 9.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

class ZVGlobalZVMFGetCommand : public ZVDescribedCommand {
 public:
  explicit ZVGlobalZVMFGetCommand(ZVCameraMediaPtr media) : media_(media ? media->copy() : nullptr) {}

  const ZVCameraMediaPtr& media() const { return media_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  ZVCameraMediaPtr media_;
};
