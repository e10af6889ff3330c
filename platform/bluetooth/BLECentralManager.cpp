/*
 * Turns backend events into peripheral, service and characteristic objects and into delegate
 * calls. Requests go straight from the caller's thread to the backend; answers come back through a
 * sink that posts them to the central's queue, where the handlers update the objects first and
 * then call the delegate. One map keyed by identifier holds the peripherals, so later events for a
 * device find the same object. A mutex guards that map and the delegate pointer, while the state,
 * scanning and stopped flags are atomics. Events that name an unknown peripheral, service or
 * characteristic are dropped without a delegate call, except that a discovery creates its
 * peripheral.
 */
#include "platform/bluetooth/BLECentralManager.h"

namespace platform {

// Moves every backend event onto the central's queue, in arrival order. Holds the central weakly:
// events for a released central are dropped.
class BLECentralManager::EventSink final : public BLEBackendDelegate {
 public:
  EventSink(std::weak_ptr<BLECentralManager> central, DispatchQueuePtr queue)
      : central_(std::move(central)), queue_(std::move(queue)) {}

  void backendDidUpdateState(BLEManagerState state) override {
    post([state](BLECentralManager& c) { c.handleState(state); });
  }
  void backendDidDiscoverPeripheral(const BLEDiscoveryRecord& record) override {
    // The record is captured by value, as are the arguments of the other events: the backend's
    // reference need not outlive this call, and the handler runs later.
    post([record](BLECentralManager& c) { c.handleDiscovery(record); });
  }
  void backendDidConnectPeripheral(const std::string& identifier) override {
    post([identifier](BLECentralManager& c) { c.handleConnect(identifier); });
  }
  void backendDidFailToConnectPeripheral(const std::string& identifier, ErrorPtr error) override {
    post([identifier, error](BLECentralManager& c) { c.handleFailToConnect(identifier, error); });
  }
  void backendDidDisconnectPeripheral(const std::string& identifier, ErrorPtr error) override {
    post([identifier, error](BLECentralManager& c) { c.handleDisconnect(identifier, error); });
  }
  void backendDidDiscoverServices(const std::string& identifier, const std::vector<BLEServiceRecord>& services,
                                  ErrorPtr error) override {
    post([identifier, services, error](BLECentralManager& c) { c.handleServices(identifier, services, error); });
  }
  void backendDidDiscoverCharacteristics(const std::string& identifier, BLEHandle service,
                                         const std::vector<BLECharacteristicRecord>& characteristics,
                                         ErrorPtr error) override {
    post([identifier, service, characteristics, error](BLECentralManager& c) {
      c.handleCharacteristics(identifier, service, characteristics, error);
    });
  }
  void backendDidUpdateValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                             ErrorPtr error) override {
    post([identifier, characteristic, value, error](BLECentralManager& c) {
      c.handleValue(identifier, characteristic, value, error);
    });
  }
  void backendDidWriteValue(const std::string& identifier, BLEHandle characteristic, ErrorPtr error) override {
    post([identifier, characteristic, error](BLECentralManager& c) { c.handleWrite(identifier, characteristic, error); });
  }
  void backendDidUpdateNotificationState(const std::string& identifier, BLEHandle characteristic, bool notifying,
                                         ErrorPtr error) override {
    post([identifier, characteristic, notifying, error](BLECentralManager& c) {
      c.handleNotificationState(identifier, characteristic, notifying, error);
    });
  }

 private:
  // Both checks happen when the block runs, not when it is posted, so events already queued at the
  // time of stopBackend() are dropped too. The locked pointer keeps the central alive until the
  // handler returns.
  template <class F>
  void post(F handler) {
    // Copies the weak pointer instead of capturing `this`, so a queued block does not depend on
    // the sink still existing.
    queue_->async([central = central_, handler = std::move(handler)] {
      auto c = central.lock();
      if (c && !c->stopped_.load()) handler(*c);
    });
  }

  // Weak because the central owns the sink through sink_; a strong pointer here would be a cycle
  // that keeps both alive.
  std::weak_ptr<BLECentralManager> central_;
  DispatchQueuePtr queue_;
};

BLECentralManager::BLECentralManager(DispatchQueuePtr queue, Value options, std::shared_ptr<BLEBackend> backend)
    : queue_(std::move(queue)), options_(std::move(options)), backend_(std::move(backend)) {}

// The sink needs a weak pointer to the central, which exists only once a shared_ptr owns it, so
// the wiring is done here and not in the constructor.
std::shared_ptr<BLECentralManager> BLECentralManager::create(std::weak_ptr<BLECentralManagerDelegate> delegate,
                                                             DispatchQueuePtr queue, const Value& options,
                                                             std::shared_ptr<BLEBackend> backend) {
  if (!backend) backend = BLEBackend::makeDefault();
  std::shared_ptr<BLECentralManager> central(new BLECentralManager(std::move(queue), options, std::move(backend)));
  central->delegate_ = std::move(delegate);
  central->sink_ = std::make_shared<EventSink>(central, central->queue_);
  // Comes last, since events may arrive from here on and need the delegate in place. The backend
  // takes the sink only weakly; sink_ is what keeps it alive.
  central->backend_->setDelegate(central->sink_);
  return central;
}

void BLECentralManager::setDelegate(std::weak_ptr<BLECentralManagerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Returns a strong pointer and releases the mutex before the caller uses it, so a delegate method
// can call back into the central without finding the mutex held.
std::shared_ptr<BLECentralManagerDelegate> BLECentralManager::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void BLECentralManager::stopBackend() {
  // Set before the backend stops, so that requests made meanwhile are refused and late events are
  // dropped.
  stopped_.store(true);
  scanning_.store(false);
  backend_->stop();
}

// Ignored without any report unless the state is powered on. A call during a scan is passed on
// again with the new filter and options.
void BLECentralManager::scanForPeripherals(const BLEBackend::UUIDFilter& services, const Value& options) {
  if (stopped_.load() || state() != BLEManagerStatePoweredOn) return;
  // Set before the backend starts, because handleDiscovery() discards whatever arrives while the
  // flag is off.
  scanning_.store(true);
  backend_->startScan(services, options);
}

void BLECentralManager::stopScan() {
  // The exchange lets just one of several concurrent calls reach the backend, and none when no
  // scan is on.
  if (!scanning_.exchange(false)) return;
  backend_->stopScan();
}

void BLECentralManager::connectPeripheral(const std::shared_ptr<BLEPeripheral>& peripheral, const Value&) {
  if (!peripheral || stopped_.load() || state() != BLEManagerStatePoweredOn) return;
  const auto current = peripheral->state();
  if (current == BLEPeripheralStateConnected || current == BLEPeripheralStateConnecting) return;
  // Must precede the backend call: the answer is handled on the queue, perhaps at once, and
  // setting the state afterwards could overwrite Connected with Connecting.
  peripheral->setState(BLEPeripheralStateConnecting);
  backend_->connect(peripheral->identifier());
}

// Also works on a connection still being made. The peripheral stays Disconnecting until a
// disconnect or failure event, or a loss of power, sets it to Disconnected.
void BLECentralManager::cancelPeripheralConnection(const std::shared_ptr<BLEPeripheral>& peripheral) {
  if (!peripheral || stopped_.load() || peripheral->state() == BLEPeripheralStateDisconnected) return;
  peripheral->setState(BLEPeripheralStateDisconnecting);
  backend_->cancelConnection(peripheral->identifier());
}

// Malformed and unknown identifiers are skipped, so positions in the result need not match the
// input: of three identifiers, one malformed and one unknown, a single peripheral comes back. A
// repeated identifier yields the same object twice.
std::vector<std::shared_ptr<BLEPeripheral>> BLECentralManager::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
  std::vector<std::shared_ptr<BLEPeripheral>> found;
  for (const auto& text : identifiers) {
    auto identifier = BluetoothUUID::canonicalIdentifier(text);
    if (!identifier) continue;
    if (auto existing = existingPeripheral(*identifier)) {
      found.push_back(std::move(existing));
    } else if (auto record = backend_->knownPeripheral(*identifier)) {
      found.push_back(peripheralForRecord(*record));
    }
  }
  return found;
}

// Lookup and insertion share one lock, so two threads asking for the same identifier get one
// object. A record without a name leaves the known name alone.
std::shared_ptr<BLEPeripheral> BLECentralManager::peripheralForRecord(const BLEPeripheralRecord& record) {
  std::lock_guard lock(mutex_);
  auto it = peripherals_.find(record.identifier);
  if (it == peripherals_.end()) {
    it = peripherals_.emplace(record.identifier, std::make_shared<BLEPeripheral>(record.identifier, record.name, backend_))
             .first;
  } else if (record.name) {
    it->second->setName(record.name);
  }
  return it->second;
}

std::shared_ptr<BLEPeripheral> BLECentralManager::existingPeripheral(const std::string& identifier) const {
  std::lock_guard lock(mutex_);
  auto it = peripherals_.find(identifier);
  return it == peripherals_.end() ? nullptr : it->second;
}

// Copies the pointers so that handleState() can change the peripherals without holding the mutex.
std::vector<std::shared_ptr<BLEPeripheral>> BLECentralManager::allPeripherals() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<BLEPeripheral>> all;
  for (const auto& [identifier, peripheral] : peripherals_) all.push_back(peripheral);
  return all;
}

void BLECentralManager::handleState(BLEManagerState state) {
  // Stored before the delegate hears of it, so a scan or connect started from that call passes the
  // powered-on check.
  state_.store(state);
  if (state != BLEManagerStatePoweredOn) {
    // The radio is gone: scans stop and links drop without events of their own.
    scanning_.store(false);
    for (const auto& peripheral : allPeripherals()) {
      peripheral->setState(BLEPeripheralStateDisconnected);
      peripheral->dropServices();
    }
  }
  if (auto d = delegate()) d->centralManagerDidUpdateState(shared_from_this());
}

void BLECentralManager::handleDiscovery(const BLEDiscoveryRecord& record) {
  if (!isScanning()) return;  // queued before the scan stopped
  // Puts the peripheral in the map before the delegate sees it; the connection events that follow
  // only look up and never create.
  auto peripheral = peripheralForRecord(record.peripheral);
  if (auto d = delegate()) {
    d->centralManagerDidDiscoverPeripheral(shared_from_this(), peripheral, record.advertisement.toValue(), record.rssi);
  }
}

void BLECentralManager::handleConnect(const std::string& identifier) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  // Leftovers of an earlier link must go: handleServices() skips handles it already knows, so a
  // stale service would hide a new one with the same handle.
  peripheral->dropServices();
  peripheral->setState(BLEPeripheralStateConnected);
  if (auto d = delegate()) d->centralManagerDidConnectPeripheral(shared_from_this(), peripheral);
}

void BLECentralManager::handleFailToConnect(const std::string& identifier, ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  peripheral->setState(BLEPeripheralStateDisconnected);
  if (auto d = delegate()) d->centralManagerDidFailToConnectPeripheral(shared_from_this(), peripheral, error);
}

void BLECentralManager::handleDisconnect(const std::string& identifier, ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  // Set before the delegate call, so the delegate can reconnect at once; connectPeripheral() would
  // ignore a peripheral still marked Connected.
  peripheral->setState(BLEPeripheralStateDisconnected);
  peripheral->dropServices();
  if (auto d = delegate()) d->centralManagerDidDisconnectPeripheral(shared_from_this(), peripheral, error);
}

void BLECentralManager::handleServices(const std::string& identifier, const std::vector<BLEServiceRecord>& records,
                                       ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  // An answer that comes after the link ended, or while it is being cancelled, must not attach
  // services to the peripheral.
  if (!peripheral || peripheral->state() != BLEPeripheralStateConnected) return;
  for (const auto& record : records) {
    // Repeated discovery keeps the existing objects, and with them their characteristics and the
    // pointers callers hold. With handles 1 and 2 known, records 2 and 3 add only 3.
    if (peripheral->serviceWithHandle(record.handle)) continue;
    peripheral->services_.push_back(
        std::make_shared<BLEService>(record.handle, record.uuid, record.isPrimary, peripheral));
  }
  if (auto d = peripheral->delegate()) d->peripheralDidDiscoverServices(peripheral, error);
}

void BLECentralManager::handleCharacteristics(const std::string& identifier, BLEHandle serviceHandle,
                                              const std::vector<BLECharacteristicRecord>& records, ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  auto service = peripheral->serviceWithHandle(serviceHandle);
  if (!service) return;
  for (const auto& record : records) {
    // A known characteristic keeps its object, last value and notification flag; the record's UUID
    // and properties are not applied to it again.
    if (service->characteristicWithHandle(record.handle)) continue;
    service->characteristics_.push_back(
        std::make_shared<BLECharacteristic>(record.handle, record.uuid, record.properties, service));
  }
  if (auto d = peripheral->delegate()) d->peripheralDidDiscoverCharacteristicsForService(peripheral, service, error);
}

void BLECentralManager::handleValue(const std::string& identifier, BLEHandle handle, const Bytes& value,
                                    ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  auto characteristic = peripheral->characteristicWithHandle(handle);
  if (!characteristic) return;
  // After a failed read the last good value stays, and the delegate gets the error beside it.
  if (!error) characteristic->value_ = value;
  if (auto d = peripheral->delegate()) d->peripheralDidUpdateValueForCharacteristic(peripheral, characteristic, error);
}

// Leaves the characteristic's stored value as it was; only handleValue() changes it, so written
// bytes do not show up there by themselves.
void BLECentralManager::handleWrite(const std::string& identifier, BLEHandle handle, ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  auto characteristic = peripheral->characteristicWithHandle(handle);
  if (!characteristic) return;
  if (auto d = peripheral->delegate()) d->peripheralDidWriteValueForCharacteristic(peripheral, characteristic, error);
}

void BLECentralManager::handleNotificationState(const std::string& identifier, BLEHandle handle, bool notifying,
                                                ErrorPtr error) {
  auto peripheral = existingPeripheral(identifier);
  if (!peripheral) return;
  auto characteristic = peripheral->characteristicWithHandle(handle);
  if (!characteristic) return;
  // Taken even when there is an error, unlike the value in handleValue(), so the backend has to
  // pass the state actually in force along with the error.
  characteristic->notifying_ = notifying;
  if (auto d = peripheral->delegate()) {
    d->peripheralDidUpdateNotificationStateForCharacteristic(peripheral, characteristic, error);
  }
}

}  // namespace platform
