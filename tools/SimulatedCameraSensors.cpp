/*
 * Answers sensor commands from state held in memory: `answer` picks a branch by the command text
 * and returns a status and a JSON body. One mutex covers the whole branch, so the private handlers
 * it calls take no lock themselves and must only run under it. A pairing needs pairing mode first,
 * then "pair/start" with an address from the scanned list, then "pair/status" polls, which are
 * what move it on to the white list. The setters and getters take the same mutex, so a test can
 * change or read the state between requests.
 */
#include "tools/SimulatedCameraSensors.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Value.h"

namespace test_support {

namespace {

using platform::Value;

std::string toJSON(const Value& value) { return value.toJSON().value_or("{}"); }

SimulatedCameraSensors::Reply failure(int status, std::string_view message) {
  return {status, toJSON(Value::dictionary({{Value("error"), Value(std::string(message))}}))};
}

// A page of a list as the camera sends it: the whole list in one page.
Value page(Value::Array devices) {
  // Counted before `devices` is moved into the dictionary below. Three sensors give total 3,
  // index_count 3 and index 0, so a client sees nothing left to fetch.
  const auto count = static_cast<int64_t>(devices.size());
  return Value::dictionary({{Value("list_id"), Value(int64_t{1})},
                            {Value("total"), Value(count)},
                            {Value("index_count"), Value(count)},
                            {Value("index"), Value(int64_t{0})},
                            {Value("device_array"), Value(std::move(devices))}});
}

// The shape shared by the white list and the single-device reply. Two flags go out as the integers
// 1 and 0, while auto_connect is passed as a bool.
Value pairedValue(const SimulatedCameraSensors::PairedSensor& sensor) {
  return Value::dictionary({{Value("name"), Value(sensor.name)},
                            {Value("address"), Value(sensor.address)},
                            {Value("mitm_paired"), Value(int64_t{sensor.pinProtected ? 1 : 0})},
                            {Value("connected"), Value(int64_t{sensor.connected ? 1 : 0})},
                            {Value("auto_connect"), Value(sensor.autoConnect)}});
}

}  // namespace

SimulatedCameraSensors::Reply SimulatedCameraSensors::answer(std::string_view command, const Query& query) {
  // Filled under the lock but called after it is released: the mutex is not recursive, so an
  // observer that called `pairingModeOn()` under the lock would deadlock.
  std::function<void(bool)> observer;
  bool mode = false;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    if (command == "pairing_available") {
      if (!available_) return failure(500, "pairing unavailable");
    } else if (command == "pairing_phase") {
      // An absent "p" compares unequal to "1" and so means off. Repeating the current phase
      // changes nothing and does not call the observer.
      const bool on = query("p") == "1";
      if (on != pairingMode_) {
        pairingMode_ = on;
        if (!on) {
          // Leaving pairing mode ends the scan and forgets the pairing, even a completed one. The
          // scanned list and the white list stay as they are.
          scanning_ = false;
          pairing_.reset();
          pairStatus_ = kPairStatusIdle;
        }
        observer = observer_;
        mode = on;
      }
    } else if (command == "scan") {
      if (!pairingMode_) return failure(500, "not in pairing mode");
      scanning_ = query("p") == "1";
    } else if (command == "scan/list") {
      Value::Array devices;
      // The list is whatever `setScannedSensors` last stored; it does not depend on pairing mode
      // or on a scan running.
      for (const auto& sensor : scanned_) {
        devices.push_back(Value::dictionary({{Value("name"), Value(sensor.name)},
                                             {Value("address"), Value(sensor.address)},
                                             {Value("address_type"), Value(sensor.addressType)},
                                             {Value("rssi"), Value(sensor.rssi)}}));
      }
      reply.json = toJSON(page(std::move(devices)));
    } else if (command == "pair/start") {
      reply = pairStart(query);
    } else if (command == "pair/status") {
      reply = pairStatus();
    } else if (command == "pair/cancel") {
      // A cancel for another address, or with nothing pairing, still answers 200 and changes
      // nothing.
      if (pairing_ && query("device") == pairing_->address) {
        pairing_.reset();
        // After completion a cancel forgets the sensor, but the status goes on reading paired and
        // the white list entry stays.
        if (pairStatus_ != kPairStatusPaired) pairStatus_ = kPairStatusIdle;
      }
    } else if (command == "whitelist/list") {
      Value::Array devices;
      for (const auto& sensor : whitelist_) devices.push_back(pairedValue(sensor));
      reply.json = toJSON(page(std::move(devices)));
    } else if (command == "whitelist/device") {
      const auto address = query("address");
      const auto found = std::find_if(whitelist_.begin(), whitelist_.end(),
                                      [&](const PairedSensor& sensor) { return sensor.address == address; });
      if (found == whitelist_.end()) return failure(404, "no such device");
      reply.json = toJSON(Value::dictionary({{Value("device"), pairedValue(*found)}}));
    } else if (command == "whitelist/configure") {
      reply = whitelistConfigure(query);
    } else if (command == "configure") {
      // One command both writes and reads: with an auto_connect item it sets the switch and
      // answers "{}", without one it reports the switch as 1 or 0.
      if (const auto value = query("auto_connect")) {
        globalAutoConnect_ = *value == "1";
      } else {
        reply.json = toJSON(Value::dictionary({{Value("auto_connect"), Value(int64_t{globalAutoConnect_ ? 1 : 0})}}));
      }
    } else {
      return failure(404, "unknown sensor command");
    }
  }
  if (observer) observer(mode);
  return reply;
}

SimulatedCameraSensors::Reply SimulatedCameraSensors::pairStart(const Query& query) {
  if (!pairingMode_) return failure(500, "not in pairing mode");
  const auto address = query("device");
  const auto found = std::find_if(scanned_.begin(), scanned_.end(),
                                  [&](const Sensor& sensor) { return sensor.address == address; });
  if (found == scanned_.end()) return failure(404, "no such sensor");
  // A copy, so replacing the scanned list later does not disturb this pairing. A second start
  // replaces the pairing in progress and counts its polls from 0.
  pairing_ = *found;
  polls_ = 0;
  pairStatus_ = kPairStatusPairing;
  return {};
}

SimulatedCameraSensors::Reply SimulatedCameraSensors::pairStatus() {
  // The increment comes last, so polls count only while a pairing runs with a limit set. With a
  // limit of 2 the checks are 0 >= 2, 1 >= 2 and 2 >= 2: two polls read pairing and the third
  // reads paired.
  if (pairing_ && pairStatus_ == kPairStatusPairing && pollsUntilPaired_ && polls_++ >= *pollsUntilPaired_) {
    pairStatus_ = kPairStatusPaired;
    // A sensor already on the white list keeps its entry and its settings, so pairing it again
    // adds no duplicate.
    const bool known = std::any_of(whitelist_.begin(), whitelist_.end(),
                                   [&](const PairedSensor& sensor) { return sensor.address == pairing_->address; });
    if (!known) whitelist_.push_back({pairing_->name, pairing_->address, false, true, true});
  }
  return {200, toJSON(Value::dictionary({{Value("pairing_status"), Value(pairStatus_)}}))};
}

SimulatedCameraSensors::Reply SimulatedCameraSensors::whitelistConfigure(const Query& query) {
  const auto address = query("device");
  const auto found = std::find_if(whitelist_.begin(), whitelist_.end(),
                                  [&](const PairedSensor& sensor) { return sensor.address == address; });
  if (found == whitelist_.end()) return failure(404, "no such device");
  if (query("remove") == "1") {
    // Removal wins when a request carries both items. Erasing invalidates `found`, which is why
    // the auto-connect change sits in the other branch.
    whitelist_.erase(found);
  } else if (const auto autoConnect = query("auto_connect")) {
    found->autoConnect = *autoConnect == "1";
  }
  return {};
}

void SimulatedCameraSensors::setPairingAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void SimulatedCameraSensors::setPairingModeObserver(std::function<void(bool on)> observer) {
  std::lock_guard lock(mutex_);
  // A request that has already copied the former observer may still call it after this returns.
  observer_ = std::move(observer);
}

bool SimulatedCameraSensors::pairingModeOn() const {
  std::lock_guard lock(mutex_);
  return pairingMode_;
}

bool SimulatedCameraSensors::scanning() const {
  std::lock_guard lock(mutex_);
  return scanning_;
}

void SimulatedCameraSensors::setScannedSensors(std::vector<Sensor> sensors) {
  std::lock_guard lock(mutex_);
  scanned_ = std::move(sensors);
}

void SimulatedCameraSensors::setPollsUntilPaired(std::optional<int> polls) {
  std::lock_guard lock(mutex_);
  // Read at each poll, so it also applies to a pairing in progress, whose count so far is kept.
  pollsUntilPaired_ = polls;
}

std::optional<std::string> SimulatedCameraSensors::pairingAddress() const {
  std::lock_guard lock(mutex_);
  return pairing_ ? std::optional(pairing_->address) : std::nullopt;
}

void SimulatedCameraSensors::setWhitelist(std::vector<PairedSensor> sensors) {
  std::lock_guard lock(mutex_);
  whitelist_ = std::move(sensors);
}

std::vector<SimulatedCameraSensors::PairedSensor> SimulatedCameraSensors::whitelist() const {
  std::lock_guard lock(mutex_);
  return whitelist_;
}

bool SimulatedCameraSensors::globalAutoConnect() const {
  std::lock_guard lock(mutex_);
  return globalAutoConnect_;
}

}  // namespace test_support
