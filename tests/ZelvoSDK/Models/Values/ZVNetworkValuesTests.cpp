// The Wi-Fi and network-management values: the settings never show their password, and the
// association state keeps only the camera's provisioning states.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementConnectionResult.h"

TEST(ZVCameraWiFiSettingsTest, TheDescriptionShowsTheSSIDButNeverThePassword) {
  // password() still returns the real text; description() reduces it to "set" or "none". Comparing
  // the whole description means that any extra output, the password included, fails the test.
  auto settings = ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID("ZELVO-1", std::string("Sw0rdfish"), true);
  EXPECT_EQ(settings.password(), "Sw0rdfish");
  EXPECT_EQ(settings.description(), "<ZVCameraWiFiSettings: ssid: ZELVO-1, password: set, hasDefaultCredentials: YES>");
  auto without = ZVCameraWiFiSettings::cameraWiFiSettingsWithSSID("ZELVO-1", std::nullopt, false);
  EXPECT_EQ(without.description(), "<ZVCameraWiFiSettings: ssid: ZELVO-1, password: none, hasDefaultCredentials: NO>");
}

TEST(ZVNetworkManagementConnectionResultTest, OnlyProvisioningStatesOneToElevenAreKept) {
  // State 11 is the last one returned unchanged and 12 the first that becomes 0. Since 0 itself
  // also gives 0, a caller cannot tell from the result which rejected state came in.
  for (int64_t state : {1, 2, 5, 6, 11}) {
    EXPECT_EQ(ZVNetworkManagementConnectionResult::associationStateWithNetworkProvisioningState(state), state);
  }
  for (int64_t state : {-1, 0, 12, 255}) {
    EXPECT_EQ(ZVNetworkManagementConnectionResult::associationStateWithNetworkProvisioningState(state), 0);
  }
}
