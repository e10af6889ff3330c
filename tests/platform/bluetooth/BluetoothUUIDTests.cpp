/*
 * Checks how text and numbers become Bluetooth UUIDs and which spellings count as the same one.
 * The table test sends each spelling through fromString() and expects either one upper-case form,
 * as short as the value allows, or a refusal. The other tests cover equality and hashing across
 * short and long forms, and the separate rule for peripheral identifiers.
 */
#include "platform/bluetooth/BluetoothUUID.h"

#include <gtest/gtest.h>

#include <unordered_set>

using platform::BluetoothUUID;

struct UUIDCase {
  const char* text;
  const char* normalised;  // nullptr: refused
};

// GoogleTest finds this by argument-dependent lookup and shows the text of a case in its messages
// instead of the raw bytes of the struct.
void PrintTo(const UUIDCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BluetoothUUIDParsing : public ::testing::TestWithParam<UUIDCase> {};

TEST_P(BluetoothUUIDParsing, GivesOneNormalisedForm) {
  const auto& c = GetParam();
  auto uuid = BluetoothUUID::fromString(c.text);
  if (!c.normalised) {
    EXPECT_FALSE(uuid) << c.text;
    // The constructor reports the same refusal as a null UUID, where fromString() gives an empty
    // optional.
    EXPECT_TRUE(BluetoothUUID(c.text).isNull()) << c.text;
    return;
  }
  ASSERT_TRUE(uuid) << c.text;
  EXPECT_EQ(uuid->uuidString(), c.normalised);
  // The normalised text reads back to the same value.
  EXPECT_EQ(BluetoothUUID::fromString(uuid->uuidString()), uuid);
}

// Zero upper digits are dropped, so "0000180a" becomes "180A", while "0001abcd" needs all eight.
// The refused forms have a wrong length, a digit that is not hexadecimal, a 0x prefix, no hyphens
// or a wrong separator.
INSTANTIATE_TEST_SUITE_P(
    Forms, BluetoothUUIDParsing,
    ::testing::Values(UUIDCase{"180a", "180A"}, UUIDCase{"FEA6", "FEA6"}, UUIDCase{"0000180a", "180A"},
                      UUIDCase{"0000180A-0000-1000-8000-00805f9b34fb", "180A"},
                      UUIDCase{"0001abcd", "0001ABCD"},
                      UUIDCase{"0001ABCD-0000-1000-8000-00805F9B34FB", "0001ABCD"},
                      UUIDCase{"6e400001-b5a3-f393-e0a9-e50e24dcca9e", "6E400001-B5A3-F393-E0A9-E50E24DCCA9E"},
                      // Not the base UUID's tail: stays long even with leading zeros.
                      UUIDCase{"0000180A-0000-1000-8000-00805F9B34FC", "0000180A-0000-1000-8000-00805F9B34FC"},
                      UUIDCase{"", nullptr}, UUIDCase{"18A", nullptr}, UUIDCase{"180G", nullptr},
                      UUIDCase{"0x180A", nullptr}, UUIDCase{"6E400001B5A3F393E0A9E50E24DCCA9E", nullptr},
                      UUIDCase{"6E400001-B5A3-F393-E0A9-E50E24DCCA9", nullptr},
                      UUIDCase{"6E400001-B5A3-F393-E0A9+E50E24DCCA9E", nullptr}));

TEST(BluetoothUUID, AliasesCompareEqualToTheirLongFormAndHashAlike) {
  const auto shortForm = BluetoothUUID::fromShort(0x180A);
  const BluetoothUUID longForm("0000180A-0000-1000-8000-00805F9B34FB");
  EXPECT_EQ(shortForm, longForm);
  EXPECT_EQ(shortForm.shortValue(), 0x180A);
  EXPECT_EQ(shortForm.fullString(), "0000180A-0000-1000-8000-00805F9B34FB");
  // 0x0001ABCD does not fit in 16 bits, so there is no short value to give.
  EXPECT_FALSE(BluetoothUUID::from32(0x0001ABCD).shortValue());
  EXPECT_NE(shortForm, BluetoothUUID::fromShort(0x180B));

  // Equal values must also hash alike, or the set could keep more than one of these three.
  std::unordered_set<BluetoothUUID> set{shortForm, longForm, BluetoothUUID("180a")};
  EXPECT_EQ(set.size(), 1u);
}

TEST(BluetoothUUID, PeripheralIdentifiersHaveOnlyTheLongForm) {
  EXPECT_EQ(BluetoothUUID::canonicalIdentifier("6e400001-b5a3-f393-e0a9-e50e24dcca9e"),
            "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");
  // An identifier that happens to lie in the base range is not shortened.
  EXPECT_EQ(BluetoothUUID::canonicalIdentifier("0000180a-0000-1000-8000-00805f9b34fb"),
            "0000180A-0000-1000-8000-00805F9B34FB");
  // fromString() takes this short form, but an identifier must be written out in full.
  EXPECT_FALSE(BluetoothUUID::canonicalIdentifier("180A"));
  EXPECT_FALSE(BluetoothUUID::canonicalIdentifier("not-a-uuid"));
}
