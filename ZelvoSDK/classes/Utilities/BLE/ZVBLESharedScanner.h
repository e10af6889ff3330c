#pragma once
// What an observer uses of the BLE scanner that several clients share (discovery's
// ZVMultiBLENetworkScanner): it scans while at least one observer is registered. Observers are
// held weakly and named by owner, so an observer may unregister from its destructor (with its
// weak_from_this()) and from inside an observer call. Any thread may call it.

#include <memory>

class ZVMultiBLENetworkScannerObserver;

class ZVBLESharedScanner {
 public:
  virtual ~ZVBLESharedScanner() = default;
  // Adds the observer unless it is there already; starts scanning when not yet scanning.
  virtual void registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) = 0;
  // Removes the observer when it is there; the last one leaving stops the scan.
  virtual void unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) = 0;
};
