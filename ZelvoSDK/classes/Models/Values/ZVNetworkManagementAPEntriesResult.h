#pragma once
// One page of the access points of a camera scan, in the camera's order, with the identifier of
// the scan they belong to. An immutable value: any thread.

#include <cstdint>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntry.h"

class ZVNetworkManagementAPEntriesResult {
 public:
  ZVNetworkManagementAPEntriesResult(int64_t scanIdentifier, std::vector<ZVNetworkManagementAPEntry> scanEntries)
      : scanIdentifier_(scanIdentifier), scanEntries_(std::move(scanEntries)) {}

  int64_t scanIdentifier() const { return scanIdentifier_; }
  const std::vector<ZVNetworkManagementAPEntry>& scanEntries() const { return scanEntries_; }

 private:
  int64_t scanIdentifier_;
  std::vector<ZVNetworkManagementAPEntry> scanEntries_;
};
