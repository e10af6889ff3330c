/*
 * Checks that the feature classes are registered with ZVCameraFeatureManager before anything in
 * the test asks for it, and that ZVSDKSetup::registerClasses() can be called again without losing
 * any of them.
 */
#include "ZelvoSDK/classes/Setup/ZVSDKSetup.h"

#include <gtest/gtest.h>

#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdate.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcam.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraDigitalZoom.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureKeepAlive.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLensControl.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLog.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePreset.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePresetManagement.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureZipflowSpeedRamp.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraLiveStream.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraTurboMode.h"
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVCameraWiFiBand.h"

namespace {

// Every feature class of the set-up list, known as soon as the library has loaded: no test, and
// no program, has to touch a class first for its registration to run.
TEST(ZVSDKSetupTest, TheLibraryKnowsEveryFeatureClassOnceLoaded) {
  // The list is kept by hand, so a new feature class is covered only once its name is added here.
  const std::string_view classes[] = {
      ZVCameraTurboMode::kClassName,          ZVCameraFeatureKeepAlive::kClassName,
      ZVCameraDigitalZoom::kClassName,        ZVCameraFeatureLensControl::kClassName,
      ZVCameraFeatureZipflowSpeedRamp::kClassName, ZVCameraFeaturePreset::kClassName,
      ZVCameraFeaturePresetManagement::kClassName, ZVCameraLiveStream::kClassName,
      ZVCameraFeatureLog::kClassName,         ZVCameraFirmwareUpdate::kClassName,
      ZVCameraWiFiBand::kClassName,           ZVCameraFeatureWebcam::kClassName,
  };
  // This loop has to run before registerClasses() is called. After that call it could no longer
  // show that loading alone had registered the classes.
  for (const auto name : classes) EXPECT_TRUE(ZVCameraFeatureManager::isFeatureClassRegistered(name)) << name;
  ZVSDKSetup::registerClasses();  // again: nothing changes
  for (const auto name : classes) EXPECT_TRUE(ZVCameraFeatureManager::isFeatureClassRegistered(name)) << name;
  // An unknown name must be refused; otherwise a manager that answered true to everything would
  // pass the loops above.
  EXPECT_FALSE(ZVCameraFeatureManager::isFeatureClassRegistered("ZVCameraNoSuchFeature"));
}

}  // namespace
