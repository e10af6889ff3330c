#include "FakeMultiBLENetworkScanner.h"

#include <algorithm>

namespace {

bool sameOwner(const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& a,
               const std::weak_ptr<ZVMultiBLENetworkScannerObserver>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

class FakeConnectable final : public ZVBLEConnectable {
 public:
  explicit FakeConnectable(std::shared_ptr<ZVBLEPeripheral> peripheral) : peripheral_(std::move(peripheral)) {}
  std::shared_ptr<ZVBLEPeripheral> peripheral() const override { return peripheral_; }

 private:
  std::shared_ptr<ZVBLEPeripheral> peripheral_;
};

class FakeScanResult final : public ZVBLEScanResult {
 public:
  explicit FakeScanResult(std::shared_ptr<ZVBLEConnectable> connectable) : connectable_(std::move(connectable)) {}
  std::shared_ptr<ZVBLEConnectable> connectable() const override { return connectable_; }

 private:
  std::shared_ptr<ZVBLEConnectable> connectable_;
};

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
  return std::make_shared<FakeScanResult>(std::make_shared<FakeConnectable>(std::move(peripheral)));
}
