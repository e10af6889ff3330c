/*
 * Keeps the state of one peripheral: its names, its GATT tree, the replies lined up for requests
 * and the log of requests received. Apart from the constructor, the public methods here turn the
 * weak radio reference into a shared one, take the radio's mutex, and then work on these fields or
 * hand over to the radio, which uses the same fields under that mutex. When the radio is gone they
 * change nothing and return an empty result. The shared pointer is declared ahead of the lock, so
 * the mutex is unlocked before the radio can be destroyed.
 */
#include "platform/bluetooth/BLESimulatedPeripheral.h"

#include <algorithm>
#include <mutex>

#include "platform/bluetooth/BLESimulatedRadio.h"

namespace platform {

BLESimulatedPeripheral::BLESimulatedPeripheral(std::weak_ptr<BLESimulatedRadio> radio, std::string identifier,
                                               std::optional<std::string> name)
    : radio_(std::move(radio)), identifier_(std::move(identifier)), name_(std::move(name)) {}

void BLESimulatedPeripheral::setName(std::optional<std::string> name) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  name_ = std::move(name);
}

void BLESimulatedPeripheral::setAdvertisement(BLEAdvertisementData advertisement) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  advertisement_ = std::move(advertisement);
}

void BLESimulatedPeripheral::advertise(int32_t rssi) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  r->advertise(*this, rssi);
}

// Services and characteristics draw handles from one counter that starts at 1, which leaves 0 free
// to mean failure. A service, a characteristic in it and a second service get 1, 2 and 3. A UUID
// that is already in the tree is accepted again under a new handle.
BLEHandle BLESimulatedPeripheral::addService(const BluetoothUUID& uuid, bool isPrimary) {
  auto r = radio();
  if (!r) return 0;
  std::lock_guard lock(r->mutex_);
  const BLEHandle handle = nextHandle_++;
  services_.push_back({handle, uuid, isPrimary, {}});
  return handle;
}

BLEHandle BLESimulatedPeripheral::addCharacteristic(const BluetoothUUID& service, const BluetoothUUID& uuid,
                                                    uint32_t properties, Bytes value) {
  auto r = radio();
  if (!r) return 0;
  std::lock_guard lock(r->mutex_);
  // The search comes before a handle is drawn, so an unknown service returns 0 without using up a
  // number. When two services share the UUID, the characteristic goes to the one added first.
  auto it = std::find_if(services_.begin(), services_.end(), [&](const Service& s) { return s.uuid == service; });
  if (it == services_.end()) return 0;
  const BLEHandle handle = nextHandle_++;
  it->characteristics.push_back({handle, uuid, properties, std::move(value)});
  return handle;
}

void BLESimulatedPeripheral::setValue(const BluetoothUUID& characteristic, Bytes value) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  // Changes the stored value without telling subscribed centrals, while notify() does both. An
  // unknown UUID is ignored.
  if (auto* c = characteristicWithUUID(characteristic)) c->value = std::move(value);
}

std::optional<Bytes> BLESimulatedPeripheral::value(const BluetoothUUID& characteristic) const {
  auto r = radio();
  if (!r) return std::nullopt;
  std::lock_guard lock(r->mutex_);
  const auto* c = characteristicWithUUID(characteristic);
  return c ? std::optional<Bytes>(c->value) : std::nullopt;
}

void BLESimulatedPeripheral::script(BLESimulatedOperation operation, BLESimulatedReply reply,
                                    std::optional<BluetoothUUID> attribute) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  // New scripts go to the back, which takeReply() relies on to serve the oldest match first.
  scripts_[operation].push_back({std::move(attribute), std::move(reply)});
}

void BLESimulatedPeripheral::setDefaultReply(BLESimulatedOperation operation, BLESimulatedReply reply) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  defaults_[operation] = std::move(reply);
}

bool BLESimulatedPeripheral::release(BLESimulatedOperation operation, ErrorPtr error, std::optional<Bytes> value) {
  auto r = radio();
  if (!r) return false;
  BLESimulatedRadio::Deferred deferred;
  bool released = false;
  {
    std::lock_guard lock(r->mutex_);
    // A non-null error wins, and `value` is then ignored.
    const auto reply = error ? BLESimulatedReply::fail(std::move(error)) : BLESimulatedReply::succeed(std::move(value));
    released = r->releaseHeld(*this, operation, reply, deferred);
  }
  // Write handlers collected while answering run here, after the inner block has given up the
  // mutex, because a handler may call this peripheral again and its methods take the same mutex.
  for (auto& call : deferred) call();
  return released;
}

size_t BLESimulatedPeripheral::heldCount(BLESimulatedOperation operation) const {
  auto r = radio();
  if (!r) return 0;
  std::lock_guard lock(r->mutex_);
  return r->heldCount(*this, operation);
}

void BLESimulatedPeripheral::setWriteHandler(WriteHandler handler) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  // A write accepted earlier carries its own copy of the old handler, so the new one counts from
  // the next accepted write.
  writeHandler_ = std::move(handler);
}

size_t BLESimulatedPeripheral::notify(const BluetoothUUID& characteristic, Bytes value) {
  auto r = radio();
  if (!r) return 0;
  std::lock_guard lock(r->mutex_);
  return r->notify(*this, characteristic, std::move(value));
}

void BLESimulatedPeripheral::disconnect(ErrorPtr error) {
  auto r = radio();
  if (!r) return;
  std::lock_guard lock(r->mutex_);
  r->dropLinks(*this, std::move(error));
}

std::vector<BLESimulatedPeripheral::Request> BLESimulatedPeripheral::requests() const {
  auto r = radio();
  if (!r) return {};
  std::lock_guard lock(r->mutex_);
  return requests_;
}

size_t BLESimulatedPeripheral::requestCount(BLESimulatedOperation operation,
                                            std::optional<BluetoothUUID> attribute) const {
  auto r = radio();
  if (!r) return 0;
  std::lock_guard lock(r->mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const Request& request) {
    return request.operation == operation && (!attribute || request.attribute == attribute);
  }));
}

std::vector<Bytes> BLESimulatedPeripheral::writtenValues(const BluetoothUUID& characteristic) const {
  auto r = radio();
  if (!r) return {};
  std::lock_guard lock(r->mutex_);
  std::vector<Bytes> values;
  for (const auto& request : requests_) {
    // The log entry is made before a reply is chosen, so values of held or refused writes are in
    // the result too.
    const bool write = request.operation == BLESimulatedOperation::Write ||
                       request.operation == BLESimulatedOperation::WriteWithoutResponse;
    if (write && request.attribute == characteristic) values.push_back(request.value);
  }
  return values;
}

bool BLESimulatedPeripheral::isConnected() const {
  auto r = radio();
  if (!r) return false;
  std::lock_guard lock(r->mutex_);
  return r->isConnected(*this);
}

bool BLESimulatedPeripheral::isNotifying(const BluetoothUUID& characteristic) const {
  auto r = radio();
  if (!r) return false;
  std::lock_guard lock(r->mutex_);
  const auto* c = characteristicWithUUID(characteristic);
  // Links record subscriptions by handle, so the UUID is first resolved to the first
  // characteristic that has it.
  return c && r->isNotifying(*this, c->handle);
}

// Picks the reply for one request: the oldest script for this very attribute, else the oldest
// script without one, else the default. With a fail queued for any attribute and then a hold for
// A, the first request for A takes the hold and the second takes the fail. A script for B stays
// queued until B is asked for.
BLESimulatedReply BLESimulatedPeripheral::takeReply(BLESimulatedOperation operation,
                                                    const std::optional<BluetoothUUID>& attribute) {
  auto& queue = scripts_[operation];
  auto it = std::find_if(queue.begin(), queue.end(), [&](const ScriptedReply& s) { return s.attribute && s.attribute == attribute; });
  if (it == queue.end()) {
    it = std::find_if(queue.begin(), queue.end(), [](const ScriptedReply& s) { return !s.attribute; });
  }
  if (it != queue.end()) {
    // The reply is moved out first, since erase() destroys the queue entry.
    BLESimulatedReply reply = std::move(it->reply);
    queue.erase(it);
    return reply;
  }
  auto fallback = defaults_.find(operation);
  // The default is copied rather than used up, so it serves again next time.
  return fallback == defaults_.end() ? BLESimulatedReply::succeed() : fallback->second;
}

BLESimulatedPeripheral::Service* BLESimulatedPeripheral::serviceWithHandle(BLEHandle handle) {
  for (auto& s : services_) {
    if (s.handle == handle) return &s;
  }
  return nullptr;
}

// The pointer goes stale once a service or characteristic is added, because the vectors may move
// their elements. Use it within one hold of the lock.
BLESimulatedPeripheral::Characteristic* BLESimulatedPeripheral::characteristicWithHandle(BLEHandle handle) {
  for (auto& s : services_) {
    for (auto& c : s.characteristics) {
      if (c.handle == handle) return &c;
    }
  }
  return nullptr;
}

BLESimulatedPeripheral::Characteristic* BLESimulatedPeripheral::characteristicWithUUID(const BluetoothUUID& uuid) {
  for (auto& s : services_) {
    for (auto& c : s.characteristics) {
      if (c.uuid == uuid) return &c;
    }
  }
  return nullptr;
}

const BLESimulatedPeripheral::Characteristic* BLESimulatedPeripheral::characteristicWithUUID(
    const BluetoothUUID& uuid) const {
  // The cast lets both overloads share one search, which changes nothing itself, and the result
  // becomes const again on return.
  return const_cast<BLESimulatedPeripheral*>(this)->characteristicWithUUID(uuid);
}

std::optional<std::string> BLESimulatedPeripheral::discoveryName() const {
  return name_ ? name_ : advertisement_.localName;
}

}  // namespace platform
