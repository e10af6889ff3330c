#pragma once
// Deletes a whole group (burst, time-lapse, continuous shot) by the group item's path, over the
// HTTP control API only. Refuses without an item or with unsafe names (SDK error 4 or 10).

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

class ZVDeleteFileGroupCommand : public ZVDescribedCommand {
 public:
  explicit ZVDeleteFileGroupCommand(ZVCameraMediaPtr media) : media_(media ? media->copy() : nullptr) {}

  const ZVCameraMediaPtr& media() const { return media_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  ZVCameraMediaPtr media_;
};
