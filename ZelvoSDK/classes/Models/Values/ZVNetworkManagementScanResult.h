#pragma once
// What a finished access-point scan of the camera reports: the scan's identifier, which the pages
// of its entries carry too, and how many networks it found and how many of them the camera knows.
// An immutable value: any thread.

#include <cstdint>

class ZVNetworkManagementScanResult {
 public:
  ZVNetworkManagementScanResult(int64_t scanIdentifier, int64_t totalCount, int64_t totalConfiguredCount)
      : scanIdentifier_(scanIdentifier), totalCount_(totalCount), totalConfiguredCount_(totalConfiguredCount) {}

  int64_t scanIdentifier() const { return scanIdentifier_; }
  int64_t totalCount() const { return totalCount_; }
  int64_t totalConfiguredCount() const { return totalConfiguredCount_; }

 private:
  int64_t scanIdentifier_;
  int64_t totalCount_;
  int64_t totalConfiguredCount_;
};
