/*
 * Runs one inner BLE scanner on demand and fans its results out to several observers. Registering
 * an observer ends in start(), unregistering in stop(); the inner scanner answers through the two
 * delegate methods, which share forward(). The observer list decides whether scanning runs, so
 * start() and stop() purge expired entries before they consult it.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVMultiBLENetworkScanner.h"

#include <algorithm>

namespace {

bool sameOwner(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& a,
               const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& b) {
  // Ownership is compared rather than the pointers, because lock() already gives null while an
  // observer's destructor runs. Two weak pointers are the same when neither orders before the
  // other.
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::shared_ptr<ZVMultiBLENetworkScanner> ZVMultiBLENetworkScanner::create(std::shared_ptr<ZVBLENetworkScanner> scanner) {
  auto multi = std::shared_ptr<ZVMultiBLENetworkScanner>(new ZVMultiBLENetworkScanner(std::move(scanner)));
  // Not possible in the constructor: no shared_ptr owns the object there yet.
  multi->scanner_->setDelegate(multi);
  return multi;
}

ZVMultiBLENetworkScanner::~ZVMultiBLENetworkScanner() { scanner_->setDelegate({}); }

void ZVMultiBLENetworkScanner::setServiceUUIDs(std::vector<platform::BluetoothUUID> uuids) {
  std::lock_guard lock(mutex_);
  serviceUUIDs_ = uuids;
  scanner_->setServiceUUIDs(std::move(uuids));
}

void ZVMultiBLENetworkScanner::registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) {
  std::lock_guard lock(mutex_);
  // A second registration adds no entry, so one unregistration is enough.
  if (std::none_of(observers_.begin(), observers_.end(), [&](const auto& o) { return sameOwner(o, observer); })) {
    observers_.push_back(observer);
  }
  start();
}

void ZVMultiBLENetworkScanner::unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& o) { return sameOwner(o, observer); });
  stop();
}

void ZVMultiBLENetworkScanner::start() {
  std::lock_guard lock(mutex_);
  // Without this a dead observer would still count as a reason to scan.
  std::erase_if(observers_, [](const auto& o) { return o.expired(); });
  if (!scanner_->isScanning() && !observers_.empty()) scanner_->start();
}

void ZVMultiBLENetworkScanner::stop() {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [](const auto& o) { return o.expired(); });
  if (observers_.empty()) scanner_->stop();
}

size_t ZVMultiBLENetworkScanner::observerCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(observers_.begin(), observers_.end(), [](const auto& o) { return !o.expired(); }));
}

template <class Report>
void ZVMultiBLENetworkScanner::forward(const std::shared_ptr<ZVScanResult>& scanResult, const Report& report) {
  auto result = std::dynamic_pointer_cast<ZVBLEScanResult>(scanResult);
  std::lock_guard lock(mutex_);
  // Drops results that are not BLE results, and late ones that arrive after a stop.
  if (!result || !scanner_->isScanning()) return;
  // A copy, since an observer that unregisters inside its call changes observers_ and would
  // invalidate the loop's iterators. One removed during the round is still called if it is alive.
  const auto snapshot = observers_;
  const std::shared_ptr<ZVBLESharedScanner> self = shared_from_this();
  for (const auto& weak : snapshot) {
    if (auto observer = weak.lock()) report(*observer, self, result);
  }
}

void ZVMultiBLENetworkScanner::scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                                       const std::shared_ptr<ZVScanResult>& scanResult) {
  forward(scanResult, [](ZVMultiBLENetworkScannerObserver& o, const auto& self, const auto& result) {
    o.scannerDidAddScanResult(self, result);
  });
}

void ZVMultiBLENetworkScanner::scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                                          const std::shared_ptr<ZVScanResult>& scanResult) {
  forward(scanResult, [](ZVMultiBLENetworkScannerObserver& o, const auto& self, const auto& result) {
    o.scannerDidRemoveScanResult(self, result);
  });
}
