#pragma once
// Creates a custom preset in a group, with a flat mode, an icon and a title id, and answers the
// new preset's identifier (a number) as its data. Both transports get the camera's
// creation reply as message bytes; one that does not parse, or names no preset, fails with SDK
// error 9 "Invalid response data" even though the camera may have made the preset. Not offered
// over the legacy protocol.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCreatePresetCommand : public ZVDescribedCommand {
 public:
  ZVCreatePresetCommand(uint64_t group, uint64_t mode, int64_t icon, int64_t titleId)
      : group_(group), mode_(mode), icon_(icon), titleId_(titleId) {}

  uint64_t group() const { return group_; }
  uint64_t mode() const { return mode_; }
  int64_t icon() const { return icon_; }
  int64_t titleId() const { return titleId_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The identifier of a creation reply's bytes; null with SDK error 9 when they name none.
  static platform::Value parseCreateResponseData(const platform::Value& data, platform::ErrorPtr* error);

 protected:
  ZVRequestArguments bleArguments() const override;
  ZVRequestArguments controlArguments() const override;

 private:
  // The sender's response with its bytes replaced by the identifier they name.
  static ZVCommandCompletionBlock processResponse(ZVCommandCompletionBlock completionBlock);

  uint64_t group_;
  uint64_t mode_;
  int64_t icon_;
  int64_t titleId_;
};
