/*
 * Reads the flags byte of the oldest manufacturer data layout into a dictionary with the same keys
 * as the newer parser, so one reader can serve both.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementManufacturerDataParserV1.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

std::optional<platform::Dictionary> ZVBLEAdvertisementManufacturerDataParserV1::parseData(platform::ByteView data) {
  if (data.empty()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "Manufacturer Data was empty");
    return std::nullopt;
  }
  platform::ByteReader reader(data);
  // Byte 0 is read only to move on to the flags in byte 1.
  reader.readU8();
  const auto flags = reader.readU8();
  if (!flags) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "Manufacturer Data invalid length");
    return std::nullopt;
  }
  platform::Dictionary fields;
  // A constant, as this layout is parsed without reading a scheme byte.
  fields.set(kFieldSchemaVersion, platform::Value(uint64_t{0}));
  // Flags 0x05 give power on, Wi-Fi off and pairing mode on.
  fields.set(kFieldCameraStatusPowerOn, (*flags & 0x01) != 0);
  fields.set(kFieldCameraStatusWiFiOn, (*flags & 0x02) != 0);
  fields.set(kFieldCameraStatusPairingModeEnabled, (*flags & 0x04) != 0);
  return fields;
}
