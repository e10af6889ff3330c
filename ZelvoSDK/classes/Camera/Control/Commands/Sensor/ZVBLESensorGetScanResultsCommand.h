#pragma once
// Reads one page of the camera's sensor scan results, from `index` when one is given: completes
// with a ZVBLESensorScanResponse in the object slot, or the parser's error. HTTP control API only.

#include <cstdint>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVBLESensorGetScanResultsCommand : public ZVDescribedCommand {
 public:
  explicit ZVBLESensorGetScanResultsCommand(std::optional<int64_t> index) : index_(index) {}

  const std::optional<int64_t>& index() const { return index_; }
  const ZVCommandDescription& description() const override;

  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments controlArguments() const override;

 private:
  std::optional<int64_t> index_;
};
