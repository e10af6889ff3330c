/*
 * Turns a raw advertisement dictionary into typed fields. create picks out the manufacturer data
 * and service data, decode chooses parsers by scheme version, and the parsers' dictionaries are
 * then read into members through flag, number and text. Both dictionaries are kept beside the
 * typed fields.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementManufacturerDataParserV1.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementManufacturerDataParserV2.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParserV1.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEScanResponseServiceDataParserV2.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/bluetooth/BLEConstants.h"
#include "platform/foundation/ByteReader.h"
#include "platform/foundation/PrintableText.h"

namespace {

// A missing dictionary, a missing key and a value of another type all read as false, so fields a
// parser left out need no special handling.
bool flag(const std::optional<platform::Dictionary>& fields, std::string_view key) {
  const platform::Value* value = fields ? fields->find(key) : nullptr;
  return value && value->isNumber() && value->toBool();
}

std::optional<uint64_t> number(const std::optional<platform::Dictionary>& fields, std::string_view key) {
  const platform::Value* value = fields ? fields->find(key) : nullptr;
  if (!value || !value->isNumber()) return std::nullopt;
  return value->toUInt64();
}

std::optional<std::string> text(const std::optional<platform::Dictionary>& fields, std::string_view key) {
  const platform::Value* value = fields ? fields->find(key) : nullptr;
  if (!value || !value->isString()) return std::nullopt;
  return value->string();
}

// The serial and MAC text comes from radio data, so it goes through PrintableText before it
// reaches a description.
std::string described(const std::optional<std::string>& value) {
  return value ? platform::PrintableText::of(*value) : "(null)";
}

}  // namespace

// Bytes F2 02 02 read as company 0x02F2, little endian, and scheme 2. Data under 3 bytes, or from
// another company, gives 0, which sends decode to the V1 parser; so does a scheme byte of 0.
uint64_t ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(platform::ByteView manufacturerData) {
  platform::ByteReader reader(manufacturerData);
  const auto companyID = reader.readU16LE();
  const auto scheme = reader.readU8();
  if (!companyID || !scheme || *companyID != kCompanyIdentifier) return 0;
  return *scheme;
}

std::shared_ptr<ZVBLECameraAdvertisementInfo> ZVBLECameraAdvertisementInfo::create(const platform::Value& advertisement) {
  const platform::Value* manufacturerData =
      advertisement.isDictionary() ? advertisement.find(platform::kBLEAdvertisementDataManufacturerDataKey) : nullptr;
  if (!manufacturerData || !manufacturerData->isBytes()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "Advertisement or manufacturer data is missing");
    return nullptr;
  }
  std::optional<platform::ByteView> serviceData;
  // The advertisement is known to be a dictionary here, as manufacturer data was found in it.
  const platform::Value* services = advertisement.find(platform::kBLEAdvertisementDataServiceDataKey);
  if (services && services->isDictionary() && !services->dictionaryPtr()->empty()) {
    // Takes whichever entry comes first in the dictionary's order; its key is not compared with
    // any service UUID.
    const platform::Value& first = services->dictionaryPtr()->begin()->second;
    if (first.isBytes()) serviceData = platform::ByteView(*first.bytesPtr());
  }
  auto info = std::make_shared<ZVBLECameraAdvertisementInfo>();
  // The byte views point into the advertisement, so decoding has to finish within this call,
  // before the caller can release it.
  info->decode(*manufacturerData->bytesPtr(), serviceData);
  return info;
}

// Fills the members in dependency order: the scheme selects the parsers, the parsers fill the
// dictionaries, and the typed fields are read from those.
void ZVBLECameraAdvertisementInfo::decode(platform::ByteView manufacturerData,
                                          std::optional<platform::ByteView> serviceData) {
  const uint64_t scheme = advertisementSchemeVersion(manufacturerData);
  if (scheme != 0) {
    manufacturerDictionary_ = ZVBLEAdvertisementManufacturerDataParserV2::parseData(manufacturerData);
    // Service data is parsed for schemes 1 and 2 only. For scheme 0, or 3 and above, the service
    // dictionary stays empty and the serial and MAC fields read as none.
    if (serviceData && scheme == 2) serviceDictionary_ = ZVBLEScanResponseServiceDataParserV2::parseData(*serviceData);
    if (serviceData && scheme == 1) serviceDictionary_ = ZVBLEScanResponseServiceDataParserV1::parseData(*serviceData);
  } else {
    manufacturerDictionary_ = ZVBLEAdvertisementManufacturerDataParserV1::parseData(manufacturerData);
  }
  powerOn_ = flag(manufacturerDictionary_, kFieldCameraStatusPowerOn);
  wiFiOn_ = flag(manufacturerDictionary_, kFieldCameraStatusWiFiOn);
  pairingModeEnabled_ = flag(manufacturerDictionary_, kFieldCameraStatusPairingModeEnabled);
  // The V1 parser does not write this key, so scheme 0 reads as off.
  centralRoleEnabled_ = flag(manufacturerDictionary_, kFieldCameraStatusCentralRoleEnabled);
  capability_ = number(manufacturerDictionary_, kFieldCameraCapability).value_or(0);
  schemaVersion_ = scheme;
  modelNumber_ = number(manufacturerDictionary_, kFieldCameraID);
  lastFourSerialNumber_ = text(serviceDictionary_, kFieldPartialSerialNumber);
  lastEightMacAddress_ = text(serviceDictionary_, kFieldPartialMacAddress);
  // Needs capability_ to be set above. Without the capability bit, a status byte the parser found
  // stays in the dictionary but is not exposed as the typed status.
  if (hasCapability(kCapabilityMobileOffloadStatus) && manufacturerDictionary_) {
    if (const platform::Value* status = manufacturerDictionary_->find(kFieldCameraExtendedStatusMobileOffloadStatus)) {
      mobileOffloadStatus_ = status->objectAs<ZVMobileOffloadStatus>();
    }
  }
}

// One shared bit is enough: capability 0x21 with mask 0x30 leaves 0x20, so true. Mask bits above
// the low byte do not count, so mask 0x100 is false whatever the capability.
bool ZVBLECameraAdvertisementInfo::hasCapability(uint64_t mask) const { return ((capability_ & mask) & 0xFF) != 0; }

std::string ZVBLECameraAdvertisementInfo::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVBLECameraAdvertisementInfo: %p", static_cast<const void*>(this));
  std::string text = head;
  text += ", schemaVersion: " + std::to_string(schemaVersion_);
  text += ", modelNumber: " + (modelNumber_ ? std::to_string(*modelNumber_) : std::string("(null)"));
  text += ", lastFourSerialNumber: " + described(lastFourSerialNumber_);
  text += ", lastEightMacAddress: " + described(lastEightMacAddress_);
  text += ", powerOn: " + std::to_string(int{powerOn_});
  text += ", wiFiOn: " + std::to_string(int{wiFiOn_});
  text += ", pairingModeEnabled: " + std::to_string(int{pairingModeEnabled_});
  text += " centralRoleEnabled: " + std::to_string(int{centralRoleEnabled_});
  text += ", capabilities: " + std::to_string(capability_) + ">";
  return text;
}
