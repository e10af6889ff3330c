// A camera's BLE advertisement as a scanner hears it: the first byte splits the rest into
// manufacturer data and scan-response service data. Promises: decoding never fails on any
// bytes, the scheme is the one the data announces, the serial and MAC parts have the lengths
// their parsers give, and the offload status exists only with its capability bit.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/foundation/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const platform::Bytes manufacturer(data + 1, data + 1 + split);
  const platform::Bytes service(data + 1 + split, data + size);
  platform::Dictionary advertisement;
  advertisement.set(platform::kBLEAdvertisementDataManufacturerDataKey, manufacturer);
  advertisement.set(platform::kBLEAdvertisementDataServiceDataKey, platform::Value::dictionary({{"FEA6", service}}));
  auto info = ZVBLECameraAdvertisementInfo::create(platform::Value(advertisement));
  FUZZ_CHECK(info != nullptr);
  FUZZ_CHECK(info->schemaVersion() == ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(manufacturer));
  if (info->lastEightMacAddress()) FUZZ_CHECK(info->lastEightMacAddress()->size() == 8);
  if (info->lastFourSerialNumber()) FUZZ_CHECK(info->lastFourSerialNumber()->size() == 4);
  if (info->mobileOffloadStatus()) {
    FUZZ_CHECK(info->hasCapability(ZVBLECameraAdvertisementInfo::kCapabilityMobileOffloadStatus));
  }
  FUZZ_CHECK(!info->description().empty());
  return 0;
}
