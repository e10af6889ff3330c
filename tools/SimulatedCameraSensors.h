#pragma once
// The simulated camera's BLE sensor side, answering the control API under
// "/zv/zvControl/command/ble/": pairing availability and phase, the sensor scan and its results,
// pairing one sensor (its pair status reads "pairing" for a number of polls, then "paired", and
// the sensor joins the white list), cancelling, the white list (list, one device, remove,
// auto-connect) and the global auto-connect switch. The camera reports its pairing mode in its
// status, not in these replies: a test hears phase changes through the observer and reports them
// the way its status updating does. Thread-safe; the observer runs on the request's thread, before
// the reply goes out.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class SimulatedCameraSensors {
 public:
  struct Sensor {
    std::string name;
    std::string address;
    int64_t addressType = 0;
    int64_t rssi = -60;
  };
  struct PairedSensor {
    std::string name;
    std::string address;
    bool pinProtected = false;
    bool connected = false;
    bool autoConnect = true;
  };
  struct Reply {
    int status = 200;
    std::string json = "{}";
  };
  // The value of a query item, decoded; none when absent.
  using Query = std::function<std::optional<std::string>(std::string_view name)>;

  // The pair statuses the camera reports: nothing going on, pairing, paired.
  static constexpr int64_t kPairStatusIdle = 0;
  static constexpr int64_t kPairStatusPairing = 1;
  static constexpr int64_t kPairStatusPaired = 3;

  // `command` is the path after "/zv/zvControl/command/ble/" ("pairing_phase", "whitelist/list").
  Reply answer(std::string_view command, const Query& query);

  // A camera that can't pair sensors now answers the availability request with an error.
  void setPairingAvailable(bool available);
  // Called with the new pairing mode whenever a phase request changes it.
  void setPairingModeObserver(std::function<void(bool on)> observer);
  bool pairingModeOn() const;
  bool scanning() const;
  void setScannedSensors(std::vector<Sensor> sensors);
  // Pair-status polls that read "pairing" before one reads "paired" (0: the first one does);
  // none: the pairing never completes.
  void setPollsUntilPaired(std::optional<int> polls);
  // The address whose pairing runs, if any.
  std::optional<std::string> pairingAddress() const;
  void setWhitelist(std::vector<PairedSensor> sensors);
  std::vector<PairedSensor> whitelist() const;
  bool globalAutoConnect() const;

 private:
  Reply pairStart(const Query& query);
  Reply pairStatus();
  Reply whitelistConfigure(const Query& query);

  mutable std::mutex mutex_;
  bool available_ = true;
  bool pairingMode_ = false;
  bool scanning_ = false;
  std::function<void(bool)> observer_;
  std::vector<Sensor> scanned_;
  std::optional<int> pollsUntilPaired_ = 2;
  std::optional<Sensor> pairing_;
  int polls_ = 0;
  int64_t pairStatus_ = kPairStatusIdle;
  std::vector<PairedSensor> whitelist_;
  bool globalAutoConnect_ = false;
};

}  // namespace test_support
