/*
 * Installs a manual clock and a simulated radio as process-wide defaults and takes them away again
 * on destruction. Peripherals are built on that radio, and tests move time through the clock, then
 * settle the queues so that the resulting work has run before they check anything.
 */
#include "support/SimulatedBLETestBed.h"

#include <chrono>

namespace ble_test {

SimulatedBLETestBed::SimulatedBLETestBed(platform::BLEManagerState state)
    : clock_(platform::ManualClock::install()), radio_(platform::BLESimulatedRadio::create(state)) {
  radio_->install();
}

SimulatedBLETestBed::~SimulatedBLETestBed() {
  // Main-queue work left by the test runs while the simulated radio and the manual clock are still
  // current; only then are they replaced.
  platform::DispatchQueue::drainMain();
  platform::BLESimulatedRadio::uninstall();
  platform::Clock::setCurrent(platform::Clock::system());
}

std::shared_ptr<platform::BLESimulatedPeripheral> SimulatedBLETestBed::addPeripheral(
    std::string_view identifier, std::optional<std::string> name, const std::vector<ServiceSpec>& services) {
  auto peripheral = radio_->addPeripheral(identifier, name);
  // No peripheral from the radio means a null result, with nothing advertised.
  if (!peripheral) return nullptr;
  platform::BLEAdvertisementData advertisement;
  advertisement.localName = name;
  for (const auto& service : services) {
    peripheral->addService(service.uuid);
    advertisement.serviceUUIDs.push_back(service.uuid);
    for (const auto& c : service.characteristics) peripheral->addCharacteristic(service.uuid, c.uuid, c.properties, c.value);
  }
  peripheral->setAdvertisement(std::move(advertisement));
  return peripheral;
}

void SimulatedBLETestBed::settle(const platform::DispatchQueuePtr& queue) {
  for (int quiet = 0; quiet < 10;) {
    if (queue) queue->sync([] {});
    // Work found on the main queue resets the count: after nine quiet rounds, one busy round
    // starts again from zero.
    quiet = platform::DispatchQueue::drainMain() == 0 ? quiet + 1 : 0;
  }
}

void SimulatedBLETestBed::advance(platform::Clock::Duration delta, const platform::DispatchQueuePtr& queue) {
  clock_->advance(delta);
  settle(queue);
}

bool SimulatedBLETestBed::waitFor(const std::function<bool()>& condition) {
  return platform::DispatchQueue::runMainUntil(condition, std::chrono::seconds(10));
}

void respondToWrites(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral,
                     const platform::BluetoothUUID& written, const platform::BluetoothUUID& notified,
                     std::function<std::vector<platform::Bytes>(const platform::Bytes&)> reply) {
  // The handler is stored in the peripheral, so a shared pointer captured here would keep the
  // peripheral alive through itself.
  std::weak_ptr<platform::BLESimulatedPeripheral> weak = peripheral;
  peripheral->setWriteHandler([weak, written, notified, reply = std::move(reply)](const platform::BluetoothUUID& uuid,
                                                                                 const platform::Bytes& value) {
    auto p = weak.lock();
    if (!p || uuid != written) return;
    for (auto& packet : reply(value)) p->notify(notified, std::move(packet));
  });
}

}  // namespace ble_test
