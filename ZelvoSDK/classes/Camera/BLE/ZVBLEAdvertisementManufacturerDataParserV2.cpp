/*
 * Walks the newer manufacturer data layout from front to back and stores each field it finds in a
 * dictionary. The offload status byte is the exception: it is fetched by its fixed offset, not
 * through the reader.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementManufacturerDataParserV2.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

std::optional<platform::Dictionary> ZVBLEAdvertisementManufacturerDataParserV2::parseData(platform::ByteView data) {
  if (data.empty()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "Manufacturer Data was empty");
    return std::nullopt;
  }
  platform::ByteReader reader(data);
  platform::Dictionary fields;
  // The order of the reads sets the layout: bytes 0 and 1 company, 2 scheme, 3 flags, 4 model, 5
  // capability. Moving a read shifts every field after it.
  if (const auto companyID = reader.readU16LE()) fields.set(kFieldCompanyID, platform::Value(uint64_t{*companyID}));
  if (const auto scheme = reader.readU8()) fields.set(kFieldSchemaVersion, platform::Value(uint64_t{*scheme}));
  // Data that ends before byte 3 reads as all flags off.
  const uint8_t flags = reader.readU8().value_or(0);
  fields.set(kFieldCameraStatusPowerOn, (flags & 0x01) != 0);
  fields.set(kFieldCameraStatusWiFiOn, (flags & 0x02) != 0);
  fields.set(kFieldCameraStatusPairingModeEnabled, (flags & 0x04) != 0);
  fields.set(kFieldCameraStatusCentralRoleEnabled, (flags & 0x08) != 0);
  if (const auto model = reader.readU8()) fields.set(kFieldCameraID, platform::Value(uint64_t{*model}));
  if (const auto capability = reader.readU8()) fields.set(kFieldCameraCapability, platform::Value(uint64_t{*capability}));
  // Offset 13 needs at least 14 bytes; bytes 6 to 12 are not read.
  if (data.size() > kMobileOffloadStatusOffset) {
    const uint8_t status = data[kMobileOffloadStatusOffset];
    auto offloadStatus = ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(
        (status & 0x01) != 0, (status & 0x02) != 0, (status & 0x04) != 0, (status & 0x08) != 0, (status & 0x10) != 0,
        (status & 0x20) != 0, nullptr);
    fields.set(kFieldCameraExtendedStatusMobileOffloadStatus, platform::Value::object(offloadStatus));
  }
  return fields;
}
