#pragma once
// The base of the table-driven commands about one media item: it keeps a copy of the item, and
// both HTTP transports' requests carry the item's "<folder>/<name>" as their first supplied query
// item, refused without an item (SDK error 4 "media must be not nil") or with names that can't
// stand in a URL (SDK error 10), before anything is sent.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

class ZVMediaCommand : public ZVDescribedCommand {
 public:
  explicit ZVMediaCommand(const ZVCameraMediaPtr& media) : media_(media ? media->copy() : nullptr) {}

  const ZVCameraMediaPtr& media() const { return media_; }

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  ZVCameraMediaPtr media_;
};
