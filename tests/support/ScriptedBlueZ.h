#pragma once
// A BlueZ of our own for the BlueZ backend's tests: it owns "org.bluez" on a private bus and
// serves the peripherals of a simulated radio the way bluetoothd serves real ones. It is a
// central of that radio (a backend session of its own), so the peripherals the tests already
// script (advertisements, GATT trees, held and failed replies, request/response peers) answer
// over D-Bus unchanged:
// - /org/bluez/hci0 (Adapter1): Powered follows the radio; discovery runs a scan of the radio
//   with the filter's UUIDs and duplicate choice;
// - one Device1 per advertising peripheral (address: the identifier's last twelve digits), its
//   advertisement as properties; Connect, Disconnect; on connection every GATT service and
//   characteristic becomes an object, then ServicesResolved turns true;
// - GattCharacteristic1: ReadValue, WriteValue ("request" or "command"), StartNotify and
//   StopNotify; Value changes carry notifications, and follow every read, as BlueZ's do;
// - AgentManager1: the agent registered there is asked (RequestAuthorization) before the first
//   read of a characteristic that needs pairing; a refusal fails the read with ATT error 0x0f.
// Thread-safe; its D-Bus work runs on a thread of its own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bluetooth/BLESimulatedRadio.h"
#include "platform/bluetooth/BluetoothUUID.h"

namespace ble_test {

class ScriptedBlueZ {
 public:
  // Serves `radio` on the bus at `address`; name() is false when the bus could not be reached
  // or the name not owned.
  ScriptedBlueZ(std::shared_ptr<platform::BLESimulatedRadio> radio, const std::string& address);
  ~ScriptedBlueZ();
  ScriptedBlueZ(const ScriptedBlueZ&) = delete;
  ScriptedBlueZ& operator=(const ScriptedBlueZ&) = delete;

  bool ownsName() const;
  // The Bluetooth address under which a peripheral of the radio appears.
  static std::string addressOf(std::string_view identifier);
  // The identifier the backend gives that peripheral.
  static std::string backendIdentifierOf(std::string_view identifier);

  // Reads of this characteristic need the device paired first.
  void requirePairing(const platform::BluetoothUUID& characteristic);
  // Pairing fails from now on, as when the user refuses it on the camera.
  void refusePairing();
  bool isPaired(std::string_view identifier) const;
  // How often the registered agent was asked, and the agent's bus name and path.
  int agentRequests() const;
  std::optional<std::pair<std::string, std::string>> agent() const;

  // The device's objects leave the bus (InterfacesRemoved), then its waiting calls fail.
  void removeDevice(std::string_view identifier);
  // Sends a Value change for a characteristic whose value is not bytes, and an InterfacesAdded
  // signal whose body is no path and interfaces (bad input from BlueZ).
  void sendMalformedValue(std::string_view identifier, const platform::BluetoothUUID& characteristic);
  // Waits until the work queued so far ran.
  void sync() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ble_test
