#pragma once
// Selects a mode group (video, photo, multi-shot...). A legacy camera has no request of its own
// for it: the group is sent as the legacy mode that stands for it (1 to 0, 2 to 1, 3 to 2, 4 to
// 7), and any other group is refused with SDK error 10 "unsupported mode: <group>".

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVSetModeGroupCommand : public ZVDescribedCommand {
 public:
  explicit ZVSetModeGroupCommand(uint64_t modeGroupValue) : modeGroupValue_(modeGroupValue) {}

  uint64_t modeGroupValue() const { return modeGroupValue_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments legacyArguments() const override;
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  uint64_t modeGroupValue_;
};
