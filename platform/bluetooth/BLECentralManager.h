#pragma once
// The central role of Bluetooth Low Energy: follows the radio's state, scans, connects and
// cancels connections, and keeps one BLEPeripheral per identifier it meets. Every delegate event
// of the central and of its peripherals is delivered on the queue given at creation.
// Any thread may call it; state() and isScanning() are plain atomic reads of what the queue last
// learned. Releasing the central silences its delegates.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bluetooth/BLEBackend.h"
#include "platform/bluetooth/BLECentralManagerDelegate.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BLEPeripheral.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

namespace platform {

class BLECentralManager : public std::enable_shared_from_this<BLECentralManager> {
 public:
  // `options` is keyed by kBLECentralManagerOption… constants. Without a backend the central
  // takes BLEBackend::makeDefault(). The state is unknown until the backend's first report.
  static std::shared_ptr<BLECentralManager> create(std::weak_ptr<BLECentralManagerDelegate> delegate,
                                                   DispatchQueuePtr queue, const Value& options = {},
                                                   std::shared_ptr<BLEBackend> backend = nullptr);

  void setDelegate(std::weak_ptr<BLECentralManagerDelegate> delegate);
  const DispatchQueuePtr& queue() const { return queue_; }
  const Value& options() const { return options_; }

  BLEManagerState state() const { return state_.load(); }
  bool isScanning() const { return scanning_.load(); }

  // Ignored unless powered on. `options` is keyed by kBLECentralManagerScanOption… constants.
  // Without the allow-duplicates option each peripheral is reported once per scan.
  void scanForPeripherals(const BLEBackend::UUIDFilter& services, const Value& options = {});
  void stopScan();
  // Ignored unless powered on; a connect does not time out by itself.
  void connectPeripheral(const std::shared_ptr<BLEPeripheral>& peripheral, const Value& options = {});
  void cancelPeripheralConnection(const std::shared_ptr<BLEPeripheral>& peripheral);
  // Peripherals the host knows under these identifiers; text that is no identifier finds none.
  std::vector<std::shared_ptr<BLEPeripheral>> retrievePeripheralsWithIdentifiers(
      const std::vector<std::string>& identifiers);
  // Stops the backend for good (BLEBackend::stop), for a program about to end: requests made
  // later, the peripherals' included, are dropped, and no event reaches a delegate from then on,
  // not even one already queued. Repeating it does nothing. Not from the backend's own thread.
  void stopBackend();

 private:
  class EventSink;

  BLECentralManager(DispatchQueuePtr queue, Value options, std::shared_ptr<BLEBackend> backend);

  std::shared_ptr<BLECentralManagerDelegate> delegate() const;
  std::shared_ptr<BLEPeripheral> peripheralForRecord(const BLEPeripheralRecord& record);
  std::shared_ptr<BLEPeripheral> existingPeripheral(const std::string& identifier) const;
  std::vector<std::shared_ptr<BLEPeripheral>> allPeripherals() const;

  // Backend events, on the queue.
  void handleState(BLEManagerState state);
  void handleDiscovery(const BLEDiscoveryRecord& record);
  void handleConnect(const std::string& identifier);
  void handleFailToConnect(const std::string& identifier, ErrorPtr error);
  void handleDisconnect(const std::string& identifier, ErrorPtr error);
  void handleServices(const std::string& identifier, const std::vector<BLEServiceRecord>& records, ErrorPtr error);
  void handleCharacteristics(const std::string& identifier, BLEHandle service,
                             const std::vector<BLECharacteristicRecord>& records, ErrorPtr error);
  void handleValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value, ErrorPtr error);
  void handleWrite(const std::string& identifier, BLEHandle characteristic, ErrorPtr error);
  void handleNotificationState(const std::string& identifier, BLEHandle characteristic, bool notifying,
                               ErrorPtr error);

  const DispatchQueuePtr queue_;
  const Value options_;
  const std::shared_ptr<BLEBackend> backend_;
  std::shared_ptr<EventSink> sink_;
  std::atomic<BLEManagerState> state_{BLEManagerStateUnknown};
  std::atomic<bool> scanning_{false};
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;  // delegate_ and peripherals_
  std::weak_ptr<BLECentralManagerDelegate> delegate_;
  std::map<std::string, std::shared_ptr<BLEPeripheral>, std::less<>> peripherals_;
};

}  // namespace platform
