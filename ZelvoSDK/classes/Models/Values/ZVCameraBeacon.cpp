/*
 * Creates beacons with or without identifying values, and prints them. An absent value stays
 * distinct from zero and prints as "(null)".
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"

#include "platform/bluetooth/BluetoothUUID.h"

namespace {

std::string numberText(const std::optional<int64_t>& number) { return number ? std::to_string(*number) : "(null)"; }

}  // namespace

std::shared_ptr<const ZVCameraBeacon> ZVCameraBeacon::beaconWithUUID(std::optional<std::string_view> uuid,
                                                                     std::optional<int64_t> major,
                                                                     std::optional<int64_t> minor) {
  // Without a uuid the conversion is skipped; the beacon is made either way, so the result is
  // never null.
  std::optional<std::string> canonical = uuid ? platform::BluetoothUUID::canonicalIdentifier(*uuid) : std::nullopt;
  return std::shared_ptr<const ZVCameraBeacon>(new ZVCameraBeacon(std::move(canonical), major, minor));
}

std::shared_ptr<const ZVCameraBeacon> ZVCameraBeacon::beacon() {
  return std::shared_ptr<const ZVCameraBeacon>(new ZVCameraBeacon(std::nullopt, std::nullopt, std::nullopt));
}

// Major and minor are 0 here, where beacon() leaves them absent: the text shows "major: 0" instead
// of "major: (null)".
std::shared_ptr<const ZVCameraBeacon> ZVCameraBeacon::nullBeacon() { return beaconWithUUID(kNullUUID, 0, 0); }

std::string ZVCameraBeacon::description() const {
  return "<ZVCameraBeacon: UUID: " + uuid_.value_or("(null)") + ", major: " + numberText(major_) +
         ", minor: " + numberText(minor_) + ">";
}
