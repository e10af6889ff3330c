#include "FakeMultiBLENetworkScanner.h"

#include <algorithm>

namespace {

bool sameOwner(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& a,
               const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void FakeMultiBLENetworkScanner::registerObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) {
  std::lock_guard lock(mutex_);
  if (std::none_of(observers_.begin(), observers_.end(), [&](const auto& o) { return sameOwner(o, observer); })) {
    observers_.push_back(observer);
  }
  if (!scanning_ && !observers_.empty()) {
    scanning_ = true;
    ++scansStarted_;
  }
}

void FakeMultiBLENetworkScanner::unregisterObserver(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& o) { return sameOwner(o, observer); });
  if (observers_.empty()) scanning_ = false;
}

template <class Report>
void FakeMultiBLENetworkScanner::report(const Report& call) {
  std::lock_guard lock(mutex_);
  if (!scanning_) return;
  const auto observers = observers_;
  for (const auto& weak : observers) {
    if (auto observer = weak.lock()) call(*observer);
  }
}

void FakeMultiBLENetworkScanner::addResult(const std::shared_ptr<ZVBLEScanResult>& result) {
  report([&](ZVMultiBLENetworkScannerObserver& o) { o.scannerDidAddScanResult(shared_from_this(), result); });
}

void FakeMultiBLENetworkScanner::removeResult(const std::shared_ptr<ZVBLEScanResult>& result) {
  report([&](ZVMultiBLENetworkScannerObserver& o) { o.scannerDidRemoveScanResult(shared_from_this(), result); });
}

bool FakeMultiBLENetworkScanner::isScanning() const {
  std::lock_guard lock(mutex_);
  return scanning_;
}

size_t FakeMultiBLENetworkScanner::observerCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(observers_.begin(), observers_.end(), [](const auto& o) { return !o.expired(); }));
}

int FakeMultiBLENetworkScanner::scansStarted() const {
  std::lock_guard lock(mutex_);
  return scansStarted_;
}

std::shared_ptr<ZVBLEScanResult> FakeMultiBLENetworkScanner::resultFor(std::shared_ptr<ZVBLEPeripheral> peripheral) {
  const std::string identifier = peripheral ? peripheral->identifier() : std::string();
  return std::make_shared<ZVBLEScanResult>(identifier, ZVBLEConnectable::create(std::move(peripheral), nullptr));
}
