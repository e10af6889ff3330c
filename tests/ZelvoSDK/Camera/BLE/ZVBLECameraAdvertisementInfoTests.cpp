/*
 * Feeds hand-built BLE advertisements to the decoder and checks the camera info that comes out. A
 * helper wraps raw manufacturer and service bytes in the dictionary a scan delivers, and a table
 * of cases runs each through the same checks. The manufacturer bytes carry company identifier,
 * scheme, flags, model and capability in that order; the scheme then decides how the service bytes
 * are read. Separate tests cover offload flags, missing or malformed input, the bare scheme and
 * flag parsers, the capability test and the text description.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementFields.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEAdvertisementManufacturerDataParserV1.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "platform/bluetooth/BLEConstants.h"

namespace {

using platform::Bytes;
using platform::Value;

// The identifier travels low byte first. Splitting the class's own constant keeps the test data
// right if that value changes.
constexpr uint8_t kCompanyLow = ZVBLECameraAdvertisementInfo::kCompanyIdentifier & 0xFF;
constexpr uint8_t kCompanyHigh = ZVBLECameraAdvertisementInfo::kCompanyIdentifier >> 8;

// An absent argument leaves its key out altogether, which is not the same as passing empty Bytes:
// the first gives no info, the second an info with nothing set.
Value advertisement(std::optional<Bytes> manufacturer, std::optional<Bytes> service = std::nullopt) {
  platform::Dictionary d;
  if (manufacturer) d.set(platform::kBLEAdvertisementDataManufacturerDataKey, *manufacturer);
  // Service data sits one level deeper than manufacturer data, in a dictionary keyed by the
  // service's UUID.
  if (service) d.set(platform::kBLEAdvertisementDataServiceDataKey, Value::dictionary({{"FEA6", *service}}));
  return Value(d);
}

// The input bytes first, then what each getter must return. The rows fill it by position, so a new
// field belongs at the end or every row has to change; a trailing field left out becomes false or
// empty.
struct InfoCase {
  const char* name;
  Bytes manufacturer;
  std::optional<Bytes> service;
  uint64_t scheme;
  bool power, wifi, pairing, central;
  std::optional<uint64_t> model;
  uint64_t capability;
  std::optional<std::string> mac, serial;
  bool offload;
};

class AdvertisementTable : public ::testing::TestWithParam<InfoCase> {};

TEST_P(AdvertisementTable, DecodesFieldsByScheme) {
  const InfoCase& c = GetParam();
  auto info = ZVBLECameraAdvertisementInfo::create(advertisement(c.manufacturer, c.service));
  // Fatal, because every check below goes through the pointer.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->schemaVersion(), c.scheme);
  EXPECT_EQ(info->isPowerOn(), c.power);
  EXPECT_EQ(info->isWiFiOn(), c.wifi);
  EXPECT_EQ(info->isPairingModeEnabled(), c.pairing);
  EXPECT_EQ(info->isCentralRoleEnabled(), c.central);
  EXPECT_EQ(info->modelNumber(), c.model);
  EXPECT_EQ(info->capability(), c.capability);
  EXPECT_EQ(info->lastEightMacAddress(), c.mac);
  EXPECT_EQ(info->lastFourSerialNumber(), c.serial);
  // Looks only at whether a status exists; its flags have a test of their own.
  EXPECT_EQ(info->mobileOffloadStatus() != nullptr, c.offload);
}

// The first four bytes become the upper-case hex text "0A1B2C3D". Under scheme 1 the last two are
// written as hex as well, so 0x12 0x34 gives "1234".
const Bytes kScheme1Service = {0x0A, 0x1B, 0x2C, 0x3D, 0x12, 0x34};
// Under scheme 2 the serial part is four characters instead of two bytes, and it is upper-cased:
// 'a', 'b', '1', '2' gives "AB12".
const Bytes kScheme2Service = {0x0A, 0x1B, 0x2C, 0x3D, 'a', 'b', '1', '2'};

// The flag bits are 0x01 power, 0x02 Wi-Fi, 0x04 pairing and 0x08 central role. In ShortSchemeTwo,
// 0x0B is 1 + 2 + 8, so all but pairing are on; 20 is the model and 0x21 the capability. That
// capability includes 0x20, yet six bytes are too few for an offload status. Scheme 0 takes its
// flags from byte 1 and reports no central role. Scheme 3 reads its flags as 1 and 2 do but takes
// nothing from the service data.
INSTANTIATE_TEST_SUITE_P(
    Schemes, AdvertisementTable,
    ::testing::Values(
        // The company identifier in big-endian order is no company identifier: scheme 0, flags from
        // byte 1 (here the identifier's low byte).
        InfoCase{"BigEndianCompany", {kCompanyHigh, kCompanyLow, 0x02, 0x0B, 20, 0x01}, std::nullopt, 0,
                 (kCompanyLow & 1) != 0, (kCompanyLow & 2) != 0, (kCompanyLow & 4) != 0, false, std::nullopt, 0, std::nullopt, std::nullopt, false},
        InfoCase{"TwoBytes", {0x00, 0x07}, std::nullopt, 0, true, true, true, false, std::nullopt, 0, std::nullopt,
                 std::nullopt, false},
        // Scheme 0 reads no service data even when there is some.
        InfoCase{"SchemeZeroIgnoresService", {0x00, 0x01}, kScheme1Service, 0, true, false, false, false, std::nullopt,
                 0, std::nullopt, std::nullopt, false},
        InfoCase{"ShortSchemeTwo", {kCompanyLow, kCompanyHigh, 2, 0x0B, 20, 0x21}, std::nullopt, 2, true, true, false,
                 true, 20, 0x21, std::nullopt, std::nullopt, false},
        // Scheme byte only: flags all off, no model, no capability.
        InfoCase{"FlagsMissing", {kCompanyLow, kCompanyHigh, 1}, std::nullopt, 1, false, false, false, false,
                 std::nullopt, 0, std::nullopt, std::nullopt, false},
        InfoCase{"ModelWithoutCapability", {kCompanyLow, kCompanyHigh, 1, 0x04, 5}, std::nullopt, 1, false, false, true,
                 false, 5, 0, std::nullopt, std::nullopt, false},
        InfoCase{"LongFormWithOffload",
                 {kCompanyLow, kCompanyHigh, 2, 0x01, 21, 0x21, 0, 0, 0, 0, 0, 0, 0, 0x05}, std::nullopt, 2, true,
                 false, false, false, 21, 0x21, std::nullopt, std::nullopt, true},
        // The long form without bit 0x20 keeps no offload status.
        InfoCase{"LongFormWithoutOffloadBit",
                 {kCompanyLow, kCompanyHigh, 2, 0x01, 21, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x05}, std::nullopt, 2, true,
                 false, false, false, 21, 0x01, std::nullopt, std::nullopt, false},
        InfoCase{"SchemeOneService", {kCompanyLow, kCompanyHigh, 1, 0, 20, 0}, kScheme1Service, 1, false, false, false,
                 false, 20, 0, "0A1B2C3D", "1234"},
        InfoCase{"SchemeTwoService", {kCompanyLow, kCompanyHigh, 2, 0, 20, 0}, kScheme2Service, 2, false, false, false,
                 false, 20, 0, "0A1B2C3D", "AB12"},
        InfoCase{"SchemeThreeService", {kCompanyLow, kCompanyHigh, 3, 0, 20, 0}, kScheme2Service, 3, false, false,
                 false, false, 20, 0, std::nullopt, std::nullopt},
        // Too short for the serial part: the MAC part stays.
        InfoCase{"SchemeOneShortSerial", {kCompanyLow, kCompanyHigh, 1, 0, 20, 0}, Bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x12},
                 1, false, false, false, false, 20, 0, "0A1B2C3D", std::nullopt},
        InfoCase{"SchemeTwoShortSerial", {kCompanyLow, kCompanyHigh, 2, 0, 20, 0},
                 Bytes{0x0A, 0x1B, 0x2C, 0x3D, 'a', 'b', '1'}, 2, false, false, false, false, 20, 0, "0A1B2C3D",
                 std::nullopt},
        InfoCase{"ServiceTooShort", {kCompanyLow, kCompanyHigh, 1, 0, 20, 0}, Bytes{0x0A, 0x1B, 0x2C}, 1, false, false,
                 false, false, 20, 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Seven zero bytes fill positions 6 to 12, so 0x05 lands at position 13. It has two bits set, and
// exactly two of the flags below are true.
TEST(ZVBLECameraAdvertisementInfo, OffloadStatusFlagsComeFromByteThirteen) {
  auto info = ZVBLECameraAdvertisementInfo::create(
      advertisement(Bytes{kCompanyLow, kCompanyHigh, 2, 0x01, 21, 0x21, 0, 0, 0, 0, 0, 0, 0, 0x05}));
  ASSERT_NE(info, nullptr);
  const auto& status = info->mobileOffloadStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isMobileOffloadReady());
  EXPECT_TRUE(status->isBatteryOkay());
  EXPECT_FALSE(status->hasNewMedia());
  EXPECT_FALSE(status->isStorageOkay());
  EXPECT_FALSE(status->isBusy());
  EXPECT_FALSE(status->isPaused());
  EXPECT_EQ(status->wakeUpReason(), nullptr);
}

TEST(ZVBLECameraAdvertisementInfo, MissingOrMalformedManufacturerDataGivesNoInfo) {
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::create(Value()), nullptr);
  // Service data alone is not enough, even when it is well formed.
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::create(advertisement(std::nullopt, kScheme1Service)), nullptr);
  platform::Dictionary wrongType;
  // The key is present but holds a string, which must give no info just as a missing key does.
  wrongType.set(platform::kBLEAdvertisementDataManufacturerDataKey, "not bytes");
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::create(Value(wrongType)), nullptr);
  // Empty manufacturer data decodes to an info with nothing set.
  auto empty = ZVBLECameraAdvertisementInfo::create(advertisement(Bytes{}));
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->manufacturerDictionary().has_value());
  EXPECT_FALSE(empty->isPowerOn());
}

TEST(ZVBLECameraAdvertisementInfo, SchemeVersionNeedsCompanyIdentifierAndThreeBytes) {
  // Any third byte is handed back as it is: 7 comes through although no row of the table uses such
  // a scheme.
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(Bytes{kCompanyLow, kCompanyHigh, 7}), 7u);
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(Bytes{kCompanyLow, kCompanyHigh}), 0u);
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(Bytes{kCompanyHigh, kCompanyLow, 7}), 0u);
  EXPECT_EQ(ZVBLECameraAdvertisementInfo::advertisementSchemeVersion(Bytes{}), 0u);
}

TEST(ZVBLEAdvertisementManufacturerDataParserV1, RejectsEmptyAndSingleByte) {
  EXPECT_FALSE(ZVBLEAdvertisementManufacturerDataParserV1::parseData(Bytes{}).has_value());
  // One byte is too short even with flag bits set, since scheme 0 has its flags in the second
  // byte.
  EXPECT_FALSE(ZVBLEAdvertisementManufacturerDataParserV1::parseData(Bytes{0x07}).has_value());
  // 0x02 in byte 1 turns Wi-Fi on; the 0xFF after it must have no influence, as scheme 0 looks no
  // further.
  auto fields = ZVBLEAdvertisementManufacturerDataParserV1::parseData(Bytes{0x00, 0x02, 0xFF});
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(*fields->find(kFieldSchemaVersion), Value(0));
  EXPECT_EQ(*fields->find(kFieldCameraStatusWiFiOn), Value(true));
  // The key is left out rather than set to false; the info object then reports the central role as
  // off.
  EXPECT_FALSE(fields->contains(kFieldCameraStatusCentralRoleEnabled));
}

TEST(ZVBLECameraAdvertisementInfo, HasCapabilityLooksAtTheLowByteOfTheOverlap) {
  ZVBLECameraAdvertisementInfo info;
  // 0x11 shares 0x11 with 0x31 but nothing with 0x20. With 0x100 the overlap is 0x100 itself,
  // whose low byte is 0, so the answer is false although the bit is set on both sides.
  info.setCapability(0x11);
  EXPECT_TRUE(info.hasCapability(0x01));
  EXPECT_TRUE(info.hasCapability(0x31));  // any overlapping bit counts
  EXPECT_FALSE(info.hasCapability(0x20));
  info.setCapability(0x100);
  EXPECT_FALSE(info.hasCapability(0x100));  // above the low byte
}

TEST(ZVBLECameraAdvertisementInfo, DescriptionNamesItsFields) {
  auto info = ZVBLECameraAdvertisementInfo::create(
      advertisement(Bytes{kCompanyLow, kCompanyHigh, 1, 0x01, 20, 0x01}, kScheme1Service));
  ASSERT_NE(info, nullptr);
  const std::string text = info->description();
  // Searches for a part of the text, so whatever precedes the fields is left open, while their
  // order, punctuation and the closing bracket are fixed. Flags print as 1 or 0.
  EXPECT_NE(text.find("schemaVersion: 1, modelNumber: 20, lastFourSerialNumber: 1234, lastEightMacAddress: 0A1B2C3D, "
                      "powerOn: 1, wiFiOn: 0, pairingModeEnabled: 0 centralRoleEnabled: 0, capabilities: 1>"),
            std::string::npos)
      << text;
}

}  // namespace
