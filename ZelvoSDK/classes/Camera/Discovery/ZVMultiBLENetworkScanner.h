#pragma once
// The BLE scanner that several clients share: it scans while at least one observer is
// registered. Observers are held weakly and named by owner, so an observer may unregister from
// its destructor (with its weak_from_this()) and from inside an observer call. Any thread may
// call it.

#include <memory>

#include "ZelvoSDK/classes/Camera/Discovery/ZVMultiBLENetworkScannerObserver.h"

class ZVMultiBLENetworkScanner {
 public:
  virtual ~ZVMultiBLENetworkScanner() = default;
  // Adds the observer unless it is there already; starts scanning when not yet scanning.
  virtual void registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) = 0;
  // Removes the observer when it is there; the last one leaving stops the scan.
  virtual void unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) = 0;
};
