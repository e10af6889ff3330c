#pragma once
// What a central asks of the host's Bluetooth stack: one backend object per central. The
// simulated radio is one implementation, BlueZ over D-Bus (BLEBlueZBackend) another, with
// nothing above this interface changing. Peripherals are named by identifier strings, services
// and characteristics by the backend's handles.
// Every call may come from any thread and must return at once. Answers come as delegate events,
// possibly from inside the call that asked: the central queues every event, so its own callers
// never see one inside their call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/BLEBackendDelegate.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace platform {

class BLEBackend {
 public:
  using Factory = std::function<std::shared_ptr<BLEBackend>()>;
  using UUIDFilter = std::optional<std::vector<BluetoothUUID>>;  // none means all

  virtual ~BLEBackend() = default;

  // Called once, by the central, before any other call. The backend reports its current state
  // through the delegate soon after, unless that state is still unknown.
  virtual void setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) = 0;

  // `options` is the scan option dictionary as the caller gave it.
  virtual void startScan(const UUIDFilter& services, const Value& options) = 0;
  virtual void stopScan() = 0;

  // A peripheral the host already knows (seen or paired before), synchronously.
  virtual std::optional<BLEPeripheralRecord> knownPeripheral(std::string_view identifier) = 0;

  virtual void connect(const std::string& identifier) = 0;
  // Cancels a pending or established connection; answered by a disconnect event.
  virtual void cancelConnection(const std::string& identifier) = 0;

  virtual void discoverServices(const std::string& identifier, const UUIDFilter& services) = 0;
  virtual void discoverCharacteristics(const std::string& identifier, BLEHandle service,
                                       const UUIDFilter& characteristics) = 0;
  virtual void readValue(const std::string& identifier, BLEHandle characteristic) = 0;
  virtual void writeValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                          BLEWriteType type) = 0;
  virtual void setNotifyValue(const std::string& identifier, BLEHandle characteristic, bool enabled) = 0;

  // Ends the backend for good, for a program about to end while the process's static objects
  // still live: later calls are dropped, no event reaches the delegate once it returns, and what
  // the backend runs of its own (a thread, a bus connection) has ended. Repeating it does nothing.
  virtual void stop() = 0;

  // The backend a central gets when it is given none: the installed factory's (unsupported when
  // it makes none), else BlueZ on BLEBlueZBackend::defaultBusAddress().
  static std::shared_ptr<BLEBackend> makeDefault();
  // Installs the process-wide factory; an empty one brings back the BlueZ backend.
  static void setFactory(Factory factory);
};

}  // namespace platform
