/*
 * Turns the callbacks of a central and its peripherals into an ordered list of text lines that a
 * test can compare with the lines it expects. Each callback builds its line and appends it under
 * one mutex, so events from several threads end up in a single sequence. Tests drain the lines
 * with take(), while the peripherals and advertisements found stay stored for the recorder's
 * lifetime and are read as copies. Small helpers give errors and bytes a fixed form, so expected
 * lines can be spelled out by hand.
 */
#pragma once
// A central and peripheral delegate that writes every event it gets as one line of text, for the
// tests of the Bluetooth model over either backend. Events may come from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "platform/bluetooth/BLECentralManager.h"

namespace ble_model_test {

using namespace platform;

inline ErrorPtr bluetoothError(int64_t code) { return Error::make(std::string(kBluetoothErrorDomain), code); }

// Only the code reaches the text, not the domain. A null error stands for success, so the line of
// a successful write ends in "none".
inline std::string errorText(const ErrorPtr& error) { return error ? std::to_string(error->code()) : "none"; }

// A missing value gives "nil" and a present but empty one gives an empty string, so the two stay
// distinct in an event line. The bytes 0x0A 0xFF give "0AFF".
inline std::string hex(const std::optional<Bytes>& bytes) {
  if (!bytes) return "nil";
  std::string out;
  // Room for two hex digits and the terminating zero that snprintf adds; a uint8_t never needs
  // more.
  char digits[3];
  for (uint8_t b : *bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    out += digits;
  }
  return out;
}

// Writes every event it gets as one line of text.
class Recorder : public BLECentralManagerDelegate, public BLEPeripheralDelegate {
 public:
  void centralManagerDidUpdateState(const std::shared_ptr<BLECentralManager>& central) override {
    add("state " + std::to_string(central->state()));
  }
  void centralManagerDidDiscoverPeripheral(const std::shared_ptr<BLECentralManager>&,
                                           const std::shared_ptr<BLEPeripheral>& peripheral, const Value& advertisement,
                                           int32_t rssi) override {
    // Locks here instead of calling add(), so that the three lists grow in one step and the same
    // index in discovered_ and advertisements_ belongs to the same discovery. Calling add() with
    // the lock held would lock the non-recursive mutex_ twice.
    std::lock_guard lock(mutex_);
    discovered_.push_back(peripheral);
    advertisements_.push_back(advertisement);
    events_.push_back("discover " + peripheral->name().value_or("?") + " " + std::to_string(rssi));
  }
  void centralManagerDidConnectPeripheral(const std::shared_ptr<BLECentralManager>&,
                                          const std::shared_ptr<BLEPeripheral>& p) override {
    add("connect " + p->name().value_or("?"));
  }
  void centralManagerDidFailToConnectPeripheral(const std::shared_ptr<BLECentralManager>&,
                                                const std::shared_ptr<BLEPeripheral>& p, ErrorPtr error) override {
    add("fail " + p->name().value_or("?") + " " + errorText(error));
  }
  void centralManagerDidDisconnectPeripheral(const std::shared_ptr<BLECentralManager>&,
                                             const std::shared_ptr<BLEPeripheral>& p, ErrorPtr error) override {
    add("disconnect " + p->name().value_or("?") + " " + errorText(error));
  }
  void peripheralDidDiscoverServices(const std::shared_ptr<BLEPeripheral>& p, ErrorPtr error) override {
    std::string line = "services";
    // The list is read from the peripheral when the callback runs, since the callback itself
    // passes none. With no services and no error the line is "services none".
    for (const auto& s : p->services()) line += " " + s->uuid().uuidString();
    add(line + " " + errorText(error));
  }
  void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<BLEPeripheral>&,
                                                      const std::shared_ptr<BLEService>& s, ErrorPtr error) override {
    std::string line = "characteristics " + s->uuid().uuidString() + ":";
    for (const auto& c : s->characteristics()) line += " " + c->uuid().uuidString();
    add(line + " " + errorText(error));
  }
  void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<BLEPeripheral>&,
                                                 const std::shared_ptr<BLECharacteristic>& c, ErrorPtr error) override {
    add("value " + c->uuid().uuidString() + " " + hex(c->value()) + " " + errorText(error));
  }
  void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<BLEPeripheral>&,
                                                const std::shared_ptr<BLECharacteristic>& c, ErrorPtr error) override {
    add("write " + c->uuid().uuidString() + " " + errorText(error));
  }
  void peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<BLEPeripheral>&,
                                                             const std::shared_ptr<BLECharacteristic>& c,
                                                             ErrorPtr error) override {
    // The on or off comes from the characteristic and not from the error, so a line can show "off"
    // next to an error code.
    add(std::string("notifying ") + c->uuid().uuidString() + " " + (c->isNotifying() ? "on" : "off") + " " +
        errorText(error));
  }

  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    // Leaves an empty list behind, so the next take() returns only what came after this one. The
    // discovered peripherals and advertisements are not reset.
    return std::exchange(events_, {});
  }

  // What discovery brought so far, in order (copies: the central's queue keeps adding).
  std::vector<std::shared_ptr<BLEPeripheral>> discovered() {
    std::lock_guard lock(mutex_);
    return discovered_;
  }
  std::vector<Value> advertisements() {
    std::lock_guard lock(mutex_);
    return advertisements_;
  }

 private:
  // Callers finish the text before they get here, so the lock covers just the append.
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(line));
  }
  // Guards the three lists below; every access to them takes it.
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::shared_ptr<BLEPeripheral>> discovered_;
  std::vector<Value> advertisements_;
};

using Events = std::vector<std::string>;

}  // namespace ble_model_test
