#pragma once
// Helpers for tests of the SDK's BLE layer and of what builds on it: a fixture with a simulated
// radio, a manual clock and a central of its own; recorders for completions and for the
// peripheral notifications. Completions run on the main queue, which the fixture drives from
// the test's thread, so the recorders need no locks.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/PrivateDBusDaemon.h"
#include "support/ScriptedBlueZ.h"
#include "support/SimulatedBLETestBed.h"

namespace zvble_test {

inline constexpr const char* kCameraId = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* kSensorId = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
inline const platform::BluetoothUUID kInfoService{"180A"};
inline const platform::BluetoothUUID kModel{"2A24"};
inline const platform::BluetoothUUID kSerial{"2A25"};
inline const platform::BluetoothUUID kFirmware{"2A26"};
inline const platform::BluetoothUUID kControlService{"FEA6"};
inline const platform::BluetoothUUID kCommand{"B5F90072-AA8D-11E3-9046-0002A5D5C51B"};
inline const platform::BluetoothUUID kResponse{"B5F90073-AA8D-11E3-9046-0002A5D5C51B"};

inline platform::ErrorPtr bluetoothError(int64_t code) {
  return platform::Error::make(std::string(platform::kBluetoothErrorDomain), code);
}

// One completion's calls.
struct Completion {
  int calls = 0;
  platform::ErrorPtr error;
  ZVBLEPeripheral::CompletionBlock block() {
    return [this](platform::ErrorPtr e) {
      ++calls;
      error = std::move(e);
    };
  }
};

struct DataCompletion {
  int calls = 0;
  std::optional<platform::Bytes> data;
  platform::ErrorPtr error;
  ZVBLEPeripheral::DataBlock block() {
    return [this](std::optional<platform::Bytes> d, platform::ErrorPtr e) {
      ++calls;
      data = std::move(d);
      error = std::move(e);
    };
  }
};

struct ValuesCompletion {
  int calls = 0;
  std::optional<ZVBLEPeripheral::CharacteristicValues> values;
  platform::ErrorPtr error;
  ZVBLEPeripheral::CharacteristicValuesBlock block() {
    return [this](std::optional<ZVBLEPeripheral::CharacteristicValues> v, platform::ErrorPtr e) {
      ++calls;
      values = std::move(v);
      error = std::move(e);
    };
  }
};

// Every value an observer's update callback got, in order.
struct Updates {
  std::vector<std::optional<platform::Bytes>> values;
  std::vector<platform::ErrorPtr> errors;
  ZVBLEPeripheral::UpdateBlock block() {
    return [this](std::optional<platform::Bytes> d, platform::ErrorPtr e) {
      values.push_back(std::move(d));
      errors.push_back(std::move(e));
    };
  }
};

// The connect and disconnect notifications posted for one peripheral: "connect",
// "disconnect" (no error) or "disconnect <domain> <code>".
class PeripheralNotifications {
 public:
  explicit PeripheralNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral);
  ~PeripheralNotifications();
  std::vector<std::string> take() { return std::exchange(events_, {}); }
  // The error of the last disconnect notification.
  platform::ErrorPtr lastError;

 private:
  std::vector<platform::NotificationCenter::Token> tokens_;
  std::vector<std::string> events_;
};

std::string describe(const platform::ErrorPtr& error);

// Which backend a fixture's central talks to: the simulated radio itself, or BlueZ over D-Bus
// (the scripted BlueZ on a private bus, serving the same simulated radio).
enum class Backend { SimulatedRadio, BlueZ };

// A fixture with a camera peripheral (device information and control services) on a simulated
// radio, and a central of the test's own. Over BlueZ the answers come from other threads: wait
// for them with runUntil-style conditions, as settle() knows nothing of the bus.
class ZVBLETest : public ::testing::Test {
 protected:
  explicit ZVBLETest(platform::BLEManagerState state = platform::BLEManagerStatePoweredOn) : bed_(state) {}

  // Derived fixtures that run over either backend say which one.
  virtual Backend backend() const { return Backend::SimulatedRadio; }

  // Over BlueZ, destroys the central's backend on this thread: see the definition.
  ~ZVBLETest() override;

  void SetUp() override;

  void settle() { ble_test::SimulatedBLETestBed::settle(central_->cbQueue()); }
  void advance(platform::Clock::Duration delta) { bed_.advance(delta, central_->cbQueue()); }

  // The identifier a simulated peripheral has for the central (BlueZ names devices by address).
  std::string onBackend(std::string_view identifier) const;
  std::shared_ptr<ZVBLEPeripheralDevice> device(const char* identifier = kCameraId) {
    return central_->peripheralWithIdentifier(onBackend(identifier));
  }
  // Over BlueZ a device is known once BlueZ saw it advertise: scans until it did.
  void makeKnown(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral);
  // The camera's wrapper, connected.
  std::shared_ptr<ZVBLEPeripheralDevice> connectedCamera();

  ble_test::SimulatedBLETestBed bed_;
  // Over BlueZ; declared before the central, which goes first.
  std::unique_ptr<ble_test::PrivateDBusDaemon> bus_;
  std::unique_ptr<ble_test::ScriptedBlueZ> bluez_;
  std::shared_ptr<platform::BLESimulatedPeripheral> camera_;
  std::shared_ptr<ZVBLECentralManager> central_;
  // Over BlueZ: the fixture lets go of the central's backend last, itself.
  std::shared_ptr<platform::BLEBackend> bluezBackend_;
};

}  // namespace zvble_test
