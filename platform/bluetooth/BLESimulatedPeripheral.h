#pragma once
// One peripheral of the simulated radio, scripted by a test: what it advertises, its GATT tree,
// and how it answers each kind of request (BLESimulatedReply). Every request a central makes is
// logged; held requests wait until release(). Notifications reach every central that switched
// them on. Any thread may call it; events reach the centrals through their queues.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/BLEAdvertisementData.h"
#include "platform/bluetooth/BLEBackend.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BLESimulatedReply.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace platform {

class BLESimulatedRadio;

class BLESimulatedPeripheral {
 public:
  // One request as the peripheral received it.
  struct Request {
    BLESimulatedOperation operation;
    std::optional<BluetoothUUID> attribute;  // the service (characteristic discovery) or characteristic
    BLEBackend::UUIDFilter filter;           // discoveries
    Bytes value;                             // writes
    bool enable = false;                     // SetNotify
  };
  // Called after a write is accepted (acknowledged, or taken without response), outside the
  // radio's lock: it may notify, disconnect or script further.
  using WriteHandler = std::function<void(const BluetoothUUID& characteristic, const Bytes& value)>;

  BLESimulatedPeripheral(std::weak_ptr<BLESimulatedRadio> radio, std::string identifier, std::optional<std::string> name);

  const std::string& identifier() const { return identifier_; }

  // Advertising.
  void setName(std::optional<std::string> name);
  void setAdvertisement(BLEAdvertisementData advertisement);
  // One advertisement, seen by every scanning central whose filter it passes.
  void advertise(int32_t rssi = -60);

  // The GATT tree. Characteristics are found by UUID (the first one with it).
  BLEHandle addService(const BluetoothUUID& uuid, bool isPrimary = true);
  BLEHandle addCharacteristic(const BluetoothUUID& service, const BluetoothUUID& uuid, uint32_t properties,
                              Bytes value = {});
  void setValue(const BluetoothUUID& characteristic, Bytes value);
  std::optional<Bytes> value(const BluetoothUUID& characteristic) const;

  // Answers. A scripted reply serves one request, oldest first; one scripted for an attribute
  // goes before one scripted for any. Without a script the default reply serves (success).
  void script(BLESimulatedOperation operation, BLESimulatedReply reply,
              std::optional<BluetoothUUID> attribute = std::nullopt);
  void setDefaultReply(BLESimulatedOperation operation, BLESimulatedReply reply);
  // Answers the oldest held request of that kind: success (a read with `value` when given, else
  // the stored value) or `error`. False when none is held.
  bool release(BLESimulatedOperation operation, ErrorPtr error = nullptr, std::optional<Bytes> value = std::nullopt);
  size_t heldCount(BLESimulatedOperation operation) const;
  void setWriteHandler(WriteHandler handler);

  // Pushes a value to every central that switched notifications on; returns how many it reached.
  size_t notify(const BluetoothUUID& characteristic, Bytes value);
  // The link drops on the peripheral's side: every connected central gets a disconnect event.
  void disconnect(ErrorPtr error = nullptr);

  // What the centrals did.
  std::vector<Request> requests() const;
  size_t requestCount(BLESimulatedOperation operation,
                      std::optional<BluetoothUUID> attribute = std::nullopt) const;
  // Values written to a characteristic, with and without response, in order.
  std::vector<Bytes> writtenValues(const BluetoothUUID& characteristic) const;
  bool isConnected() const;
  bool isNotifying(const BluetoothUUID& characteristic) const;

 private:
  friend class BLESimulatedRadio;

  struct Characteristic {
    BLEHandle handle;
    BluetoothUUID uuid;
    uint32_t properties;
    Bytes value;
  };
  struct Service {
    BLEHandle handle;
    BluetoothUUID uuid;
    bool isPrimary;
    std::vector<Characteristic> characteristics;
  };
  struct ScriptedReply {
    std::optional<BluetoothUUID> attribute;
    BLESimulatedReply reply;
  };

  std::shared_ptr<BLESimulatedRadio> radio() const { return radio_.lock(); }

  // All below run under the radio's lock.
  BLESimulatedReply takeReply(BLESimulatedOperation operation, const std::optional<BluetoothUUID>& attribute);
  Service* serviceWithHandle(BLEHandle handle);
  Characteristic* characteristicWithHandle(BLEHandle handle);
  Characteristic* characteristicWithUUID(const BluetoothUUID& uuid);
  const Characteristic* characteristicWithUUID(const BluetoothUUID& uuid) const;
  std::optional<std::string> discoveryName() const;

  const std::weak_ptr<BLESimulatedRadio> radio_;
  const std::string identifier_;
  // Guarded by the radio's lock.
  std::optional<std::string> name_;
  BLEAdvertisementData advertisement_;
  std::vector<Service> services_;
  BLEHandle nextHandle_ = 1;
  std::map<BLESimulatedOperation, std::deque<ScriptedReply>> scripts_;
  std::map<BLESimulatedOperation, BLESimulatedReply> defaults_;
  std::vector<Request> requests_;
  WriteHandler writeHandler_;
};

}  // namespace platform
