#pragma once
// A test's Bluetooth world: a manual clock and a simulated radio, installed for the lifetime of
// the test bed, with helpers to build peripherals and to let queued work finish. Peripherals
// answer every request at once with success unless the test scripts them otherwise.
// Use it from the test's main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/BLEConstants.h"
#include "platform/bluetooth/BLESimulatedPeripheral.h"
#include "platform/bluetooth/BLESimulatedRadio.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/Bytes.h"

namespace ble_test {

struct CharacteristicSpec {
  static constexpr uint32_t kReadWriteNotify = platform::BLECharacteristicPropertyRead |
                                               platform::BLECharacteristicPropertyWrite |
                                               platform::BLECharacteristicPropertyNotify;
  CharacteristicSpec(platform::BluetoothUUID uuid, uint32_t properties = kReadWriteNotify, platform::Bytes value = {})
      : uuid(std::move(uuid)), properties(properties), value(std::move(value)) {}

  platform::BluetoothUUID uuid;
  uint32_t properties;
  platform::Bytes value;
};

struct ServiceSpec {
  platform::BluetoothUUID uuid;
  std::vector<CharacteristicSpec> characteristics;
};

class SimulatedBLETestBed {
 public:
  explicit SimulatedBLETestBed(platform::BLEManagerState state = platform::BLEManagerStatePoweredOn);
  ~SimulatedBLETestBed();
  SimulatedBLETestBed(const SimulatedBLETestBed&) = delete;
  SimulatedBLETestBed& operator=(const SimulatedBLETestBed&) = delete;

  const std::shared_ptr<platform::BLESimulatedRadio>& radio() const { return radio_; }
  const std::shared_ptr<platform::ManualClock>& clock() const { return clock_; }

  // A peripheral with these services, advertising their UUIDs and its name.
  std::shared_ptr<platform::BLESimulatedPeripheral> addPeripheral(std::string_view identifier,
                                                                  std::optional<std::string> name,
                                                                  const std::vector<ServiceSpec>& services = {});

  // Runs queued work to the end: flushes `queue`, then the main queue, until ten rounds in a row
  // find nothing on the main queue. Each round moves every flow of work on `queue` one step on,
  // however many run side by side, so this ends early only for a flow that takes more than ten
  // steps on `queue` alone (a BLE request takes at most four: service and characteristic
  // discovery, the request, its answer). No real time is involved.
  static void settle(const platform::DispatchQueuePtr& queue);
  // Moves the manual clock on, then settles `queue`.
  void advance(platform::Clock::Duration delta, const platform::DispatchQueuePtr& queue);
  // Runs the main queue until `condition` holds; false when it still fails after a real-time
  // guard (a hang of the test, never a time-out of the code under test).
  static bool waitFor(const std::function<bool()>& condition);

 private:
  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<platform::BLESimulatedRadio> radio_;
};

// Makes `peripheral` a request/response peer: every value written to `written` is answered by
// the notifications `reply` returns for it, sent on `notified` (to centrals that switched them on).
void respondToWrites(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral,
                     const platform::BluetoothUUID& written, const platform::BluetoothUUID& notified,
                     std::function<std::vector<platform::Bytes>(const platform::Bytes&)> reply);

}  // namespace ble_test
