/*
 * Couples scanner events to a resettable timer to judge whether one peripheral is still present. A
 * search stores the identifier and callbacks, registers with the scanner and then arms the timer;
 * matching events reset it, and expiry goes through stop() before reporting. The scanner's thread
 * and the main queue share the fields under one mutex, which is released before client callbacks
 * run.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralMonitor.h"

#include <utility>

std::shared_ptr<ZVBLEPeripheralMonitor> ZVBLEPeripheralMonitor::create(std::shared_ptr<ZVBLESharedScanner> scanner) {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<ZVBLEPeripheralMonitor>(new ZVBLEPeripheralMonitor(std::move(scanner)));
}

ZVBLEPeripheralMonitor::ZVBLEPeripheralMonitor(std::shared_ptr<ZVBLESharedScanner> scanner)
    : scanner_(std::move(scanner)) {}

std::string ZVBLEPeripheralMonitor::identifier() const {
  std::lock_guard lock(mutex_);
  return identifier_;
}

void ZVBLEPeripheralMonitor::searchForPeripheralWithIdentifier(std::string identifier, double timeout,
                                                               UpdateBlock updateBlock, TimeoutBlock timeoutBlock) {
  {
    std::lock_guard lock(mutex_);
    identifier_ = std::move(identifier);
    timeoutBlock_ = std::move(timeoutBlock);
    updateBlock_ = std::move(updateBlock);
  }
  // Outside our lock: the scanner may call back into us under its own.
  if (scanner_) scanner_->registerObserver(weak_from_this());

  auto timer = std::make_unique<ZVGCDTimer>(platform::DispatchQueue::main());
  // The timer takes nanoseconds: a timeout of 2.5 becomes 2.5e9. The handler's strong reference
  // forms a cycle through timer_, which stop() breaks.
  timer->start(timeout * 1e9, [self = shared_from_this()] {
    self->stop();
    TimeoutBlock block;
    {
      std::lock_guard lock(self->mutex_);
      // Exchanging with null lets one search report at most one time-out.
      block = std::exchange(self->timeoutBlock_, nullptr);
    }
    if (block) block(self);
  });
  // Declared outside the locked block so that a replaced timer is destroyed after the mutex is
  // released.
  std::unique_ptr<ZVGCDTimer> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(timer_, std::move(timer));
  }
}

void ZVBLEPeripheralMonitor::stop() {
  if (scanner_) scanner_->unregisterObserver(weak_from_this());
  std::unique_ptr<ZVGCDTimer> timer;
  UpdateBlock update;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(timer_);
    update = std::move(updateBlock_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    updateBlock_ = nullptr;
  }
  if (timer) timer->stop();
  // `timer` and `update` (and what they hold, this monitor included) are released here, unlocked.
}

// Takes the non-recursive mutex itself, so callers must not hold it.
std::shared_ptr<ZVBLEPeripheral> ZVBLEPeripheralMonitor::watchedPeripheral(
    const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) const {
  auto peripheral = scanResult ? scanResult->scannedPeripheral() : nullptr;
  if (!peripheral) return nullptr;
  std::lock_guard lock(mutex_);
  return peripheral->identifier() == identifier_ ? peripheral : nullptr;
}

void ZVBLEPeripheralMonitor::restartCountdown() {
  std::lock_guard lock(mutex_);
  // After stop() there is no timer, so a late event restarts nothing.
  if (timer_) timer_->reset();
}

void ZVBLEPeripheralMonitor::scannerDidAddScanResult(const std::shared_ptr<ZVBLESharedScanner>&,
                                                     const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) {
  auto peripheral = watchedPeripheral(scanResult);
  if (!peripheral) return;
  restartCountdown();
  UpdateBlock update;
  {
    std::lock_guard lock(mutex_);
    // Copied so the callback runs unlocked and may call stop(), which locks the same mutex.
    update = updateBlock_;
  }
  if (update) update(shared_from_this(), peripheral);
}

void ZVBLEPeripheralMonitor::scannerDidRemoveScanResult(const std::shared_ptr<ZVBLESharedScanner>&,
                                                        const std::shared_ptr<ZVBLEScannedPeripheral>& scanResult) {
  // A removal grants a full new countdown, without calling the update callback.
  if (watchedPeripheral(scanResult)) restartCountdown();
}
