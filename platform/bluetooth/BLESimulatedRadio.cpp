/*
 * Simulates the Bluetooth host: sessions stand for centrals, and their calls are played against
 * the peripherals added to the radio. A connect or GATT call goes through the session's helpers
 * into request(), which logs it and obtains a reply; the answer goes out at once through respond()
 * or waits in held_ until releaseHeld(). One mutex guards sessions, links, held requests and
 * peripheral state, and delegates are called while it is held. Write handlers are queued as
 * Deferred calls and run after it is released. GATT requests need a connected link, and making a
 * link needs the powered-on state.
 */
#include "platform/bluetooth/BLESimulatedRadio.h"

#include <algorithm>

namespace platform {

namespace {

// No filter passes every UUID, while a filter that is present but empty passes none.
bool passes(const BLEBackend::UUIDFilter& filter, const BluetoothUUID& uuid) {
  return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

ErrorPtr invalidHandleError() { return Error::make(std::string(kBluetoothErrorDomain), kBluetoothErrorInvalidHandle); }

}  // namespace

// The backend of one central: its scan, and its requests to the radio's peripherals.
class BLESimulatedRadio::Session final : public BLEBackend, public std::enable_shared_from_this<Session> {
 public:
  explicit Session(std::weak_ptr<BLESimulatedRadio> radio) : radio_(std::move(radio)) {}

  void setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) override {
    withRadio([&](BLESimulatedRadio& radio, Deferred&) {
      delegate_ = std::move(delegate);
      // An unknown state is not reported here; the delegate hears of the state once setState() is
      // called. Any other state is reported at once, so a delegate set late still learns it.
      if (radio.state_ == BLEManagerStateUnknown) return;
      if (auto d = this->delegate()) d->backendDidUpdateState(radio.state_);
    });
  }

  void startScan(const UUIDFilter& services, const Value& options) override {
    withRadio([&](BLESimulatedRadio& radio, Deferred&) {
      // The call is logged before the state check, so scanRequests() also shows scans asked for
      // while the radio was not powered on.
      radio.scanRequests_.push_back({services, options});
      if (radio.state_ != BLEManagerStatePoweredOn) return;
      scanning = true;
      filter = services;
      const Value* duplicates = options.find(kBLECentralManagerScanOptionAllowDuplicatesKey);
      allowDuplicates = duplicates && duplicates->toBool();
      // A new scan starts with a clean record, so a peripheral reported in the previous scan is
      // reported once more. Calling startScan() during a scan replaces the filter and options in
      // the same way.
      reported.clear();
    });
  }

  void stopScan() override {
    withRadio([&](BLESimulatedRadio&, Deferred&) { scanning = false; });
  }

  std::optional<BLEPeripheralRecord> knownPeripheral(std::string_view identifier) override {
    std::optional<BLEPeripheralRecord> record;
    withRadio([&](BLESimulatedRadio& radio, Deferred&) {
      if (auto* p = radio.findPeripheral(identifier)) record = BLEPeripheralRecord{p->identifier(), p->discoveryName()};
    });
    return record;
  }

  void connect(const std::string& identifier) override {
    withPeripheral(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred& deferred) {
      if (radio.state_ != BLEManagerStatePoweredOn) return;
      // A held connect already has a link, so a repeated call ends here and is neither logged nor
      // given a scripted reply.
      if (radio.findLink(*this, identifier)) return;  // already connecting or connected
      radio.request(*this, p, 0, {BLESimulatedOperation::Connect, std::nullopt, std::nullopt, {}, false}, deferred);
    });
  }

  void cancelConnection(const std::string& identifier) override {
    withPeripheral(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred&) {
      // The call is logged even when there is no link to cancel.
      p.requests_.push_back({BLESimulatedOperation::CancelConnection, std::nullopt, std::nullopt, {}, false});
      if (!radio.findLink(*this, identifier)) return;
      // This also cancels a connect that is still held, because its pending link is found too. The
      // link goes before the delegate is told, and the session's held requests to this peripheral
      // go with it, unanswered.
      radio.removeLink(*this, identifier);
      if (auto d = delegate()) d->backendDidDisconnectPeripheral(identifier, nullptr);
    });
  }

  void discoverServices(const std::string& identifier, const UUIDFilter& services) override {
    withConnected(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred& deferred) {
      radio.request(*this, p, 0, {BLESimulatedOperation::DiscoverServices, std::nullopt, services, {}, false}, deferred);
    });
  }

  void discoverCharacteristics(const std::string& identifier, BLEHandle service,
                               const UUIDFilter& characteristics) override {
    withConnected(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred& deferred) {
      auto* s = p.serviceWithHandle(service);
      // An unknown service handle is answered with an error straight away. It does not reach
      // request(), so it is not logged and uses up no scripted reply.
      if (!s) {
        if (auto d = delegate()) d->backendDidDiscoverCharacteristics(identifier, service, {}, invalidHandleError());
        return;
      }
      radio.request(*this, p, service,
                    {BLESimulatedOperation::DiscoverCharacteristics, s->uuid, characteristics, {}, false}, deferred);
    });
  }

  void readValue(const std::string& identifier, BLEHandle characteristic) override {
    withCharacteristic(identifier, characteristic,
                       [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, const BluetoothUUID& uuid,
                           Deferred& deferred) {
                         radio.request(*this, p, characteristic,
                                       {BLESimulatedOperation::Read, uuid, std::nullopt, {}, false}, deferred);
                       });
  }

  void writeValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                  BLEWriteType type) override {
    withCharacteristic(identifier, characteristic,
                       [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, const BluetoothUUID& uuid,
                           Deferred& deferred) {
                         const auto operation = type == BLEWriteType::WithResponse
                                                    ? BLESimulatedOperation::Write
                                                    : BLESimulatedOperation::WriteWithoutResponse;
                         radio.request(*this, p, characteristic, {operation, uuid, std::nullopt, value, false},
                                       deferred);
                       });
  }

  void setNotifyValue(const std::string& identifier, BLEHandle characteristic, bool enabled) override {
    withCharacteristic(identifier, characteristic,
                       [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, const BluetoothUUID& uuid,
                           Deferred& deferred) {
                         radio.request(*this, p, characteristic,
                                       {BLESimulatedOperation::SetNotify, uuid, std::nullopt, {}, enabled}, deferred);
                       });
  }

  // Held replies and the radio's own events find no delegate from here on.
  void stop() override {
    withRadio([&](BLESimulatedRadio&, Deferred&) {
      // The flag is not cleared again, so later calls on this session, setDelegate() included, end
      // in withRadio(). Existing links stay in the radio and may still be counted as connected.
      stopped_ = true;
      scanning = false;
      delegate_.reset();
    });
  }

  // Under the radio's lock.
  std::shared_ptr<BLEBackendDelegate> delegate() const { return delegate_.lock(); }

  bool scanning = false;
  UUIDFilter filter;
  bool allowDuplicates = false;
  // Identifiers already reported in the current scan; used when duplicates are not allowed.
  std::set<std::string> reported;

 private:
  // Common entry for the session's calls. The radio is kept alive by the local shared pointer
  // until the lock is released and the deferred calls are done. A return inside `body` leaves just
  // that lambda, so calls it has queued still run.
  template <class F>
  void withRadio(F&& body) {
    auto radio = radio_.lock();
    if (!radio) return;
    Deferred deferred;
    {
      std::lock_guard lock(radio->mutex_);
      // Tested under the lock, so a call that was waiting while stop() ran does nothing.
      if (stopped_) return;
      body(*radio, deferred);
    }
    // Runs without the lock because write handlers may call the peripheral, which locks the same
    // mutex.
    for (auto& call : deferred) call();
  }

  template <class F>
  void withPeripheral(const std::string& identifier, F&& body) {
    withRadio([&](BLESimulatedRadio& radio, Deferred& deferred) {
      if (auto* p = radio.findPeripheral(identifier)) body(radio, *p, deferred);
    });
  }

  // The host ignores GATT requests on a link that is not up.
  template <class F>
  void withConnected(const std::string& identifier, F&& body) {
    withPeripheral(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred& deferred) {
      const Link* link = radio.findLink(*this, identifier);
      if (link && link->connected) body(radio, p, deferred);
    });
  }

  // Looks up by handle, so characteristics that share a UUID stay apart. An unknown handle is
  // dropped without an answer or a log entry, unlike an unknown service in
  // discoverCharacteristics().
  template <class F>
  void withCharacteristic(const std::string& identifier, BLEHandle handle, F&& body) {
    withConnected(identifier, [&](BLESimulatedRadio& radio, BLESimulatedPeripheral& p, Deferred& deferred) {
      auto* c = p.characteristicWithHandle(handle);
      if (!c) return;
      const BluetoothUUID uuid = c->uuid;
      body(radio, p, uuid, deferred);
    });
  }

  // Both references are weak: a session keeps neither the radio nor its delegate alive.
  std::weak_ptr<BLESimulatedRadio> radio_;
  std::weak_ptr<BLEBackendDelegate> delegate_;
  bool stopped_ = false;  // under the radio's lock
};

// The radio must be owned by a shared pointer, since install(), createBackend() and
// addPeripheral() hand out references from weak_from_this().
std::shared_ptr<BLESimulatedRadio> BLESimulatedRadio::create(BLEManagerState state) {
  return std::shared_ptr<BLESimulatedRadio>(new BLESimulatedRadio(state));
}

void BLESimulatedRadio::install() {
  // The factory holds a weak reference, so being installed does not keep the radio alive. Once the
  // radio is gone the factory returns null until it is replaced or uninstalled.
  BLEBackend::setFactory([weak = weak_from_this()]() -> std::shared_ptr<BLEBackend> {
    auto radio = weak.lock();
    return radio ? radio->createBackend() : nullptr;
  });
}

void BLESimulatedRadio::uninstall() { BLEBackend::setFactory(nullptr); }

std::shared_ptr<BLEBackend> BLESimulatedRadio::createBackend() {
  auto session = std::make_shared<Session>(weak_from_this());
  std::lock_guard lock(mutex_);
  // The list holds weak references; the caller owns the session, and liveSessions() clears out
  // entries whose owner let go.
  sessions_.push_back(session);
  return session;
}

void BLESimulatedRadio::setState(BLEManagerState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
  auto sessions = liveSessions();
  // Leaving the powered-on state drops links and held requests without disconnect events or
  // answers; the state update is the one signal the centrals get. Scans do not resume at power-on,
  // so a central has to call startScan() again.
  if (state != BLEManagerStatePoweredOn) {
    links_.clear();
    held_.clear();
    for (auto& session : sessions) session->scanning = false;
  }
  // Sent last, after the links and scans are reset, and also when the new state equals the old
  // one.
  for (auto& session : sessions) {
    if (auto d = session->delegate()) d->backendDidUpdateState(state);
  }
}

BLEManagerState BLESimulatedRadio::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<BLESimulatedPeripheral> BLESimulatedRadio::addPeripheral(std::string_view identifier,
                                                                         std::optional<std::string> name) {
  // Identifiers are stored in canonical form, so lookups can canonicalize their argument and
  // compare strings. Input with no canonical form gives null. An identifier that is already taken
  // is not rejected, and lookups then return the peripheral added first.
  auto canonical = BluetoothUUID::canonicalIdentifier(identifier);
  if (!canonical) return nullptr;
  auto peripheral = std::make_shared<BLESimulatedPeripheral>(weak_from_this(), *canonical, std::move(name));
  std::lock_guard lock(mutex_);
  peripherals_.push_back(peripheral);
  return peripheral;
}

std::shared_ptr<BLESimulatedPeripheral> BLESimulatedRadio::peripheral(std::string_view identifier) const {
  auto canonical = BluetoothUUID::canonicalIdentifier(identifier);
  if (!canonical) return nullptr;
  std::lock_guard lock(mutex_);
  for (const auto& p : peripherals_) {
    if (p->identifier() == *canonical) return p;
  }
  return nullptr;
}

size_t BLESimulatedRadio::scanningCount() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& weak : sessions_) {
    if (auto session = weak.lock(); session && session->scanning) ++count;
  }
  return count;
}

std::vector<BLESimulatedRadio::ScanRequest> BLESimulatedRadio::scanRequests() const {
  std::lock_guard lock(mutex_);
  return scanRequests_;
}

// Drops expired entries and returns shared pointers, which keep the sessions alive while the
// caller goes through them. The caller must hold the lock.
std::vector<std::shared_ptr<BLESimulatedRadio::Session>> BLESimulatedRadio::liveSessions() {
  std::vector<std::shared_ptr<Session>> live;
  std::erase_if(sessions_, [](const std::weak_ptr<Session>& weak) { return weak.expired(); });
  for (const auto& weak : sessions_) {
    if (auto session = weak.lock()) live.push_back(std::move(session));
  }
  return live;
}

// An expired session locks to null and so cannot match. The pointer refers into links_, so use it
// before links are added or removed.
BLESimulatedRadio::Link* BLESimulatedRadio::findLink(const Session& session, const std::string& identifier) {
  for (auto& link : links_) {
    if (link.identifier == identifier && link.session.lock().get() == &session) return &link;
  }
  return nullptr;
}

// Removes the link and the held requests of one session to one peripheral. Entries of expired
// sessions are swept out as well, whichever peripheral they belong to. Held requests removed here
// get no answer.
void BLESimulatedRadio::removeLink(const Session& session, const std::string& identifier) {
  auto mine = [&](const std::weak_ptr<Session>& owner, const std::string& id) {
    auto live = owner.lock();
    return !live || (live.get() == &session && id == identifier);
  };
  std::erase_if(links_, [&](const Link& link) { return mine(link.session, link.identifier); });
  std::erase_if(held_, [&](const Held& held) { return mine(held.session, held.identifier); });
}

// Same lookup as peripheral(), but for callers that already hold the lock. The pointer is borrowed
// from peripherals_, which owns the object.
BLESimulatedPeripheral* BLESimulatedRadio::findPeripheral(std::string_view identifier) const {
  auto canonical = BluetoothUUID::canonicalIdentifier(identifier);
  if (!canonical) return nullptr;
  for (const auto& p : peripherals_) {
    if (p->identifier() == *canonical) return p.get();
  }
  return nullptr;
}

void BLESimulatedRadio::request(Session& session, BLESimulatedPeripheral& peripheral, BLEHandle handle,
                                BLESimulatedPeripheral::Request request, Deferred& deferred) {
  // Logged before a reply is chosen, so held and failed requests appear in the log too.
  peripheral.requests_.push_back(request);
  // A write without response succeeds at once and skips takeReply(), so scripts and defaults set
  // for this operation have no effect on it.
  if (request.operation == BLESimulatedOperation::WriteWithoutResponse) {
    respond(session, peripheral, handle, request, BLESimulatedReply::succeed(), deferred);
    return;
  }
  const BLESimulatedReply reply = peripheral.takeReply(request.operation, request.attribute);
  if (reply.kind != BLESimulatedReply::Kind::Hold) {
    respond(session, peripheral, handle, request, reply, deferred);
    return;
  }
  if (request.operation == BLESimulatedOperation::Connect) {
    // A held connect gets a link with connected = false. That makes a second connect() a no-op,
    // lets cancelConnection() find it, and keeps GATT requests out, since withConnected() wants a
    // link that is up. On release with success, respond() sets the same link to connected.
    links_.push_back({session.weak_from_this(), peripheral.identifier(), false, {}});
  }
  held_.push_back({session.weak_from_this(), peripheral.identifier(), handle, std::move(request)});
}

// Carries out one answered request: applies its effect on links or values, then tells the delegate
// if there is one. It serves both immediate and released replies, so it looks things up again by
// handle instead of relying on the moment of the request.
void BLESimulatedRadio::respond(Session& session, BLESimulatedPeripheral& peripheral, BLEHandle handle,
                                const BLESimulatedPeripheral::Request& request, const BLESimulatedReply& reply,
                                Deferred& deferred) {
  const auto delegate = session.delegate();
  const std::string& identifier = peripheral.identifier();
  const bool ok = reply.kind == BLESimulatedReply::Kind::Succeed;
  const ErrorPtr error = ok ? nullptr : reply.error;
  auto acceptWrite = [&](BLESimulatedPeripheral::Characteristic& c) {
    c.value = request.value;
    if (peripheral.writeHandler_) {
      // Handler, UUID and value are copied because the call runs after the lock is released, when
      // the handler may have been replaced or the characteristic moved.
      deferred.push_back([handler = peripheral.writeHandler_, uuid = c.uuid, value = request.value] { handler(uuid, value); });
    }
  };

  switch (request.operation) {
    case BLESimulatedOperation::Connect:
      if (ok) {
        if (Link* link = findLink(session, identifier)) {
          link->connected = true;
        } else {
          // No link exists yet when the connect was answered without being held.
          links_.push_back({session.weak_from_this(), identifier, true, {}});
        }
        if (delegate) delegate->backendDidConnectPeripheral(identifier);
      } else {
        // Clears the pending link of a held connect, so the central can try again.
        removeLink(session, identifier);
        if (delegate) delegate->backendDidFailToConnectPeripheral(identifier, error);
      }
      break;
    case BLESimulatedOperation::CancelConnection:
      break;
    case BLESimulatedOperation::DiscoverServices: {
      std::vector<BLEServiceRecord> records;
      if (ok) {
        for (const auto& s : peripheral.services_) {
          if (passes(request.filter, s.uuid)) records.push_back({s.handle, s.uuid, s.isPrimary});
        }
      }
      // On failure the list is empty and the error is set. On success a filter of {B} on services
      // A and B yields the record of B alone.
      if (delegate) delegate->backendDidDiscoverServices(identifier, records, error);
      break;
    }
    case BLESimulatedOperation::DiscoverCharacteristics: {
      std::vector<BLECharacteristicRecord> records;
      auto* s = peripheral.serviceWithHandle(handle);
      if (ok && s) {
        for (const auto& c : s->characteristics) {
          if (passes(request.filter, c.uuid)) records.push_back({c.handle, c.uuid, c.properties});
        }
      }
      if (delegate) delegate->backendDidDiscoverCharacteristics(identifier, handle, records, s ? error : invalidHandleError());
      break;
    }
    case BLESimulatedOperation::Read: {
      auto* c = peripheral.characteristicWithHandle(handle);
      if (!c) break;
      // A value in the reply goes to this read without changing the stored one. Otherwise the
      // value is taken now, not when the read was made: hold a read, call setValue() with {2},
      // release it, and the central gets {2}. A failed read delivers empty bytes with the error.
      if (delegate) delegate->backendDidUpdateValue(identifier, handle, ok ? reply.value.value_or(c->value) : Bytes{}, error);
      break;
    }
    case BLESimulatedOperation::Write: {
      auto* c = peripheral.characteristicWithHandle(handle);
      if (!c) break;
      // A refused write leaves the stored value as it was and does not queue the handler. For an
      // accepted one the delegate is told first, as the handler waits for the lock to be released.
      if (ok) acceptWrite(*c);
      if (delegate) delegate->backendDidWriteValue(identifier, handle, error);
      break;
    }
    case BLESimulatedOperation::WriteWithoutResponse: {
      if (auto* c = peripheral.characteristicWithHandle(handle)) acceptWrite(*c);
      break;
    }
    case BLESimulatedOperation::SetNotify: {
      Link* link = findLink(session, identifier);
      if (!link) break;
      if (ok) {
        if (request.enable) {
          link->subscribed.insert(handle);
        } else {
          link->subscribed.erase(handle);
        }
      }
      // Reports the state the link really has, not the one asked for: a failed enable on an
      // unsubscribed characteristic reports false, and a failed disable on a subscribed one
      // reports true.
      if (delegate) delegate->backendDidUpdateNotificationState(identifier, handle, link->subscribed.count(handle) > 0, error);
      break;
    }
  }
}

bool BLESimulatedRadio::releaseHeld(BLESimulatedPeripheral& peripheral, BLESimulatedOperation operation,
                                    const BLESimulatedReply& reply, Deferred& deferred) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->identifier != peripheral.identifier() || it->request.operation != operation) continue;
    Held held = std::move(*it);
    // Taken out of held_ before answering, because respond() may itself remove entries from held_
    // and would upset the loop.
    held_.erase(it);
    auto session = held.session.lock();
    // The central of this entry is gone, so the search starts over for the next one. Each round
    // has removed an entry, so it comes to an end.
    if (!session) return releaseHeld(peripheral, operation, reply, deferred);
    respond(*session, peripheral, held.handle, held.request, reply, deferred);
    return true;
  }
  return false;
}

// Leaves out requests of expired sessions, which matches what releaseHeld() can answer.
size_t BLESimulatedRadio::heldCount(const BLESimulatedPeripheral& peripheral, BLESimulatedOperation operation) const {
  return static_cast<size_t>(std::count_if(held_.begin(), held_.end(), [&](const Held& held) {
    return held.identifier == peripheral.identifier() && held.request.operation == operation && !held.session.expired();
  }));
}

void BLESimulatedRadio::advertise(BLESimulatedPeripheral& peripheral, int32_t rssi) {
  if (state_ != BLEManagerStatePoweredOn) return;
  const auto& advertised = peripheral.advertisement_.serviceUUIDs;
  for (const auto& session : liveSessions()) {
    if (!session->scanning) continue;
    // The filter is checked against the advertised UUIDs, not the GATT tree, and one match is
    // enough: a filter of {A} accepts {A, B} but not {B}. With a filter set, an advertisement
    // without service UUIDs is skipped.
    if (session->filter && std::none_of(advertised.begin(), advertised.end(),
                                        [&](const BluetoothUUID& uuid) { return passes(session->filter, uuid); })) {
      continue;
    }
    // insert() yields true the first time, so a second advertisement in the same scan is dropped.
    // Since the filter comes first, a peripheral it turned away is not marked and can be reported
    // once its advertisement matches.
    if (!session->allowDuplicates && !session->reported.insert(peripheral.identifier()).second) continue;
    if (auto d = session->delegate()) {
      d->backendDidDiscoverPeripheral({{peripheral.identifier(), peripheral.discoveryName()}, peripheral.advertisement_, rssi});
    }
  }
}

size_t BLESimulatedRadio::notify(BLESimulatedPeripheral& peripheral, const BluetoothUUID& characteristic, Bytes value) {
  auto* c = peripheral.characteristicWithUUID(characteristic);
  if (!c) return 0;
  // The value is stored even when no central is subscribed, so a later read returns it.
  c->value = value;
  size_t reached = 0;
  for (const auto& link : links_) {
    // A subscription lives on the link, so it ends with the connection and has to be switched on
    // again after a reconnect.
    if (link.identifier != peripheral.identifier() || !link.connected || !link.subscribed.count(c->handle)) continue;
    auto session = link.session.lock();
    if (!session) continue;
    if (auto d = session->delegate()) d->backendDidUpdateValue(peripheral.identifier(), c->handle, value, nullptr);
    ++reached;
  }
  return reached;
}

void BLESimulatedRadio::dropLinks(BLESimulatedPeripheral& peripheral, ErrorPtr error) {
  // The sessions are gathered first because removeLink() erases from links_, which must not happen
  // while looping over it. Connects still held are passed over and stay pending.
  std::vector<std::shared_ptr<Session>> dropped;
  for (const auto& link : links_) {
    if (link.identifier != peripheral.identifier() || !link.connected) continue;
    if (auto session = link.session.lock()) dropped.push_back(std::move(session));
  }
  for (const auto& session : dropped) {
    // The link is gone before the event goes out, and the session's held requests to this
    // peripheral are discarded with it.
    removeLink(*session, peripheral.identifier());
    if (auto d = session->delegate()) d->backendDidDisconnectPeripheral(peripheral.identifier(), error);
  }
}

// True when at least one living session has its link up; a held connect does not count.
bool BLESimulatedRadio::isConnected(const BLESimulatedPeripheral& peripheral) const {
  return std::any_of(links_.begin(), links_.end(), [&](const Link& link) {
    return link.identifier == peripheral.identifier() && link.connected && !link.session.expired();
  });
}

bool BLESimulatedRadio::isNotifying(const BLESimulatedPeripheral& peripheral, BLEHandle characteristic) const {
  return std::any_of(links_.begin(), links_.end(), [&](const Link& link) {
    return link.identifier == peripheral.identifier() && link.connected && link.subscribed.count(characteristic) &&
           !link.session.expired();
  });
}

}  // namespace platform
