#pragma once
// The host's Bluetooth stack, BlueZ, over D-Bus: the first adapter's power as the central's
// state, LE discovery with a filter, advertisements read from the devices' properties, links,
// GATT from the object tree once BlueZ has resolved a device's services, reads, writes,
// notifications, and an agent that lets a pairing through only when it comes from BlueZ for a
// device this backend is talking to (no PIN or passkey is ever given).
// With no org.bluez on the bus, or no bus at all, the state is unsupported. Every D-Bus call runs
// on the backend's own thread; calls return at once and answers reach the delegate from there.
// Values of more than 512 bytes, from the air or to it, are refused.

#include <memory>
#include <string>

#include "platform/bluetooth/BLEBackend.h"

namespace platform {

class BLEBlueZBackend final : public BLEBackend {
 public:
  // The longest attribute value GATT allows.
  static constexpr size_t kMaximumValueLength = 512;

  // `busAddress` is a D-Bus address; empty means the system bus.
  static std::shared_ptr<BLEBlueZBackend> create(std::string busAddress = {});
  // The bus a default backend uses: $ZELVO_BLUETOOTH_BUS_ADDRESS when set, else the system bus.
  static std::string defaultBusAddress();
  // The identifier a device of this Bluetooth address gets ("AA:BB:CC:DD:EE:FF" gives
  // "00000000-0000-0000-0000-AABBCCDDEEFF"); none for text that is no address.
  static std::optional<std::string> identifierForAddress(std::string_view address);

  ~BLEBlueZBackend() override;

  void setDelegate(std::weak_ptr<BLEBackendDelegate> delegate) override;
  void startScan(const UUIDFilter& services, const Value& options) override;
  void stopScan() override;
  std::optional<BLEPeripheralRecord> knownPeripheral(std::string_view identifier) override;
  void connect(const std::string& identifier) override;
  void cancelConnection(const std::string& identifier) override;
  void discoverServices(const std::string& identifier, const UUIDFilter& services) override;
  void discoverCharacteristics(const std::string& identifier, BLEHandle service,
                               const UUIDFilter& characteristics) override;
  void readValue(const std::string& identifier, BLEHandle characteristic) override;
  void writeValue(const std::string& identifier, BLEHandle characteristic, const Bytes& value,
                  BLEWriteType type) override;
  void setNotifyValue(const std::string& identifier, BLEHandle characteristic, bool enabled) override;
  // Joins the D-Bus thread, which first releases what it made on the bus and closes its
  // connection. Never from a delegate call (those run on that thread).
  void stop() override;

 private:
  class Impl;
  explicit BLEBlueZBackend(std::string busAddress);

  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
