#pragma once
// A scriptable Bluetooth world for tests: the host radio's power state and the peripherals
// around it. Each central attached to it gets a backend of its own (createBackend(), or every
// central made without a backend once install() ran); links, scans and notification
// subscriptions are per central, as on a real host. Any thread may drive it; every event reaches
// a central through that central's queue, in the order the radio produced them.
// Leaving the powered-on state drops every link and scan without further events, as a host
// stack does; the centrals learn of it from the state change alone.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/BLEBackend.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BLESimulatedPeripheral.h"
#include "platform/foundation/Value.h"

namespace platform {

class BLESimulatedRadio : public std::enable_shared_from_this<BLESimulatedRadio> {
 public:
  struct ScanRequest {
    BLEBackend::UUIDFilter services;
    Value options;
  };

  // A radio that starts in `state`; BLEManagerStateUnknown keeps centrals waiting for their first
  // state report until setState().
  static std::shared_ptr<BLESimulatedRadio> create(BLEManagerState state = BLEManagerStatePoweredOn);

  // Every central made from now on without a backend of its own attaches to this radio.
  void install();
  // Back to the host's default backend.
  static void uninstall();
  std::shared_ptr<BLEBackend> createBackend();

  void setState(BLEManagerState state);
  BLEManagerState state() const;

  // `identifier` in the 8-4-4-4-12 form (either case); none for anything else.
  std::shared_ptr<BLESimulatedPeripheral> addPeripheral(std::string_view identifier,
                                                        std::optional<std::string> name = std::nullopt);
  std::shared_ptr<BLESimulatedPeripheral> peripheral(std::string_view identifier) const;

  // Centrals scanning now, and every scan request in order.
  size_t scanningCount() const;
  std::vector<ScanRequest> scanRequests() const;

 private:
  class Session;
  friend class BLESimulatedPeripheral;

  struct Link {
    std::weak_ptr<Session> session;
    std::string identifier;
    bool connected = false;
    std::set<BLEHandle> subscribed;
  };
  struct Held {
    std::weak_ptr<Session> session;
    std::string identifier;
    BLEHandle handle = 0;
    BLESimulatedPeripheral::Request request;
  };
  using Deferred = std::vector<std::function<void()>>;

  explicit BLESimulatedRadio(BLEManagerState state) : state_(state) {}

  // All below run under mutex_.
  std::vector<std::shared_ptr<Session>> liveSessions();
  Link* findLink(const Session& session, const std::string& identifier);
  void removeLink(const Session& session, const std::string& identifier);
  BLESimulatedPeripheral* findPeripheral(std::string_view identifier) const;
  void request(Session& session, BLESimulatedPeripheral& peripheral, BLEHandle handle,
               BLESimulatedPeripheral::Request request, Deferred& deferred);
  void respond(Session& session, BLESimulatedPeripheral& peripheral, BLEHandle handle,
               const BLESimulatedPeripheral::Request& request, const BLESimulatedReply& reply, Deferred& deferred);
  bool releaseHeld(BLESimulatedPeripheral& peripheral, BLESimulatedOperation operation, const BLESimulatedReply& reply,
                   Deferred& deferred);
  size_t heldCount(const BLESimulatedPeripheral& peripheral, BLESimulatedOperation operation) const;
  void advertise(BLESimulatedPeripheral& peripheral, int32_t rssi);
  size_t notify(BLESimulatedPeripheral& peripheral, const BluetoothUUID& characteristic, Bytes value);
  void dropLinks(BLESimulatedPeripheral& peripheral, ErrorPtr error);
  bool isConnected(const BLESimulatedPeripheral& peripheral) const;
  bool isNotifying(const BLESimulatedPeripheral& peripheral, BLEHandle characteristic) const;

  mutable std::mutex mutex_;
  BLEManagerState state_;
  std::vector<std::weak_ptr<Session>> sessions_;
  std::vector<std::shared_ptr<BLESimulatedPeripheral>> peripherals_;
  std::vector<Link> links_;
  std::deque<Held> held_;
  std::vector<ScanRequest> scanRequests_;
};

}  // namespace platform
