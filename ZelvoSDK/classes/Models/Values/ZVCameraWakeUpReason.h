#pragma once
// Why the camera woke up last, as it reports it with its mobile offload state: the boot reason
// (a VORP_EnumCameraWakeupReason value), the offload activity that woke it (a
// VORP_EnumSystemNotifyEvent value) and how many BLE, Wi-Fi and remote-control connections it has
// had since it booted. An immutable value: any thread.

#include <cstdint>
#include <memory>
#include <string>

class ZVCameraWakeUpReason {
 public:
  ZVCameraWakeUpReason(int64_t value, uint64_t event, uint64_t numberOfBLEConnections, uint64_t numberOfWiFiConnections,
                       uint64_t numberOfRCConnections)
      : value_(value),
        event_(event),
        numberOfBLEConnections_(numberOfBLEConnections),
        numberOfWiFiConnections_(numberOfWiFiConnections),
        numberOfRCConnections_(numberOfRCConnections) {}

  static std::shared_ptr<const ZVCameraWakeUpReason> cameraWakeUpReasonWithValue(int64_t value, uint64_t event,
                                                                                 uint64_t numberOfBLEConnections,
                                                                                 uint64_t numberOfWiFiConnections,
                                                                                 uint64_t numberOfRCConnections);

  int64_t value() const { return value_; }
  uint64_t event() const { return event_; }
  uint64_t numberOfBLEConnections() const { return numberOfBLEConnections_; }
  uint64_t numberOfWiFiConnections() const { return numberOfWiFiConnections_; }
  uint64_t numberOfRCConnections() const { return numberOfRCConnections_; }

  bool operator==(const ZVCameraWakeUpReason&) const = default;
  // "<ZVCameraWakeUpReason: <address>, value: 1, event: 2, BLE: 3, Wi-Fi: 4, RC: 5>".
  std::string description() const;

 private:
  int64_t value_;
  uint64_t event_;
  uint64_t numberOfBLEConnections_;
  uint64_t numberOfWiFiConnections_;
  uint64_t numberOfRCConnections_;
};
