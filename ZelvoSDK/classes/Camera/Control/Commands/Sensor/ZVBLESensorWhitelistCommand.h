#pragma once
// Reads one page of the camera's whitelist of paired sensors, from `index` when one is given:
// completes with a ZVBLESensorWhitelistResponse in the object slot; after a bad device, with the
// parser's error, whose developer data is the page of the devices before it. HTTP control API only.

#include <cstdint>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorWhitelistCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorWhitelistCommand(std::optional<int64_t> index) : index_(index) {}

  const std::optional<int64_t>& index() const { return index_; }
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::optional<int64_t> index_;
};
