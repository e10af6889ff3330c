#pragma once
// The identity of the BLE beacon a camera can advertise: a UUID and the major and minor numbers.
// An immutable value passed by shared pointer: any thread. Two beacons are the same only when
// they are the same object; nullBeacon() (the all-zero UUID, 0, 0) stands for no beacon.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ZVCameraBeacon {
 public:
  // The UUID is kept in its dashed upper-case form; text that is no UUID leaves it absent.
  static std::shared_ptr<const ZVCameraBeacon> beaconWithUUID(std::optional<std::string_view> uuid,
                                                              std::optional<int64_t> major,
                                                              std::optional<int64_t> minor);
  // All three absent.
  static std::shared_ptr<const ZVCameraBeacon> beacon();
  static std::shared_ptr<const ZVCameraBeacon> nullBeacon();

  static constexpr std::string_view kNullUUID = "00000000-0000-0000-0000-000000000000";

  const std::optional<std::string>& UUID() const { return uuid_; }
  const std::optional<int64_t>& major() const { return major_; }
  const std::optional<int64_t>& minor() const { return minor_; }

  std::string description() const;

 private:
  ZVCameraBeacon(std::optional<std::string> uuid, std::optional<int64_t> major, std::optional<int64_t> minor)
      : uuid_(std::move(uuid)), major_(major), minor_(minor) {}

  std::optional<std::string> uuid_;
  std::optional<int64_t> major_;
  std::optional<int64_t> minor_;
};
