#pragma once
// Reads one page of the access points a scan found: up to `numberOfEntries` from `startIndex` of
// the scan `scanId`. Completes with a ZVNetworkManagementAPEntriesResult. BLE only; a negative
// parameter is refused with SDK error 10.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkManagementGetAPEntriesCommand : public ZVDescribedCommand {
 public:
  ZVNetworkManagementGetAPEntriesCommand(int64_t scanId, int64_t startIndex, int64_t numberOfEntries)
      : scanId_(scanId), startIndex_(startIndex), numberOfEntries_(numberOfEntries) {}

  int64_t scanId() const { return scanId_; }
  int64_t startIndex() const { return startIndex_; }
  int64_t numberOfEntries() const { return numberOfEntries_; }
  const ZVCommandDescription& description() const override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  int64_t scanId_;
  int64_t startIndex_;
  int64_t numberOfEntries_;
};
