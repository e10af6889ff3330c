/*
 * Checks both directions between names and ZVNetworkType values; unknown input gives
 * ZVNetworkTypeNone one way and no text the other.
 */
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVNetworkTypeTests, NamesToTypes) {
  // Case and surrounding spaces or tabs are ignored, but a line break is not trimmed, so "BLE\n"
  // gives ZVNetworkTypeNone.
  const std::pair<std::string_view, ZVNetworkType> cases[] = {
      {"WiFi", ZVNetworkTypeWiFi}, {" wifi\t", ZVNetworkTypeWiFi}, {"WIFI", ZVNetworkTypeWiFi},
      {"BLE", ZVNetworkTypeBLE},   {"Ble", ZVNetworkTypeBLE},      {"", ZVNetworkTypeNone},
      {"USB", ZVNetworkTypeNone},  {"Wi-Fi", ZVNetworkTypeNone},   {"BLE\n", ZVNetworkTypeNone},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(networkTypeFromString(text), type) << text;
}

TEST(ZVNetworkTypeTests, TypesToNames) {
  EXPECT_EQ(networtTypeAsString(ZVNetworkTypeBLE), "BLE");
  EXPECT_EQ(networtTypeAsString(ZVNetworkTypeWiFi), "WiFi");
  EXPECT_EQ(networtTypeAsString(ZVNetworkTypeNone), std::nullopt);
  EXPECT_EQ(networtTypeAsString(2), std::nullopt);
}

}  // namespace
