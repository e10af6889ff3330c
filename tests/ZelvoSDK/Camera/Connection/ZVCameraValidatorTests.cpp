#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraIdentifierValidator.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraModelNumberValidator.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkValidator.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/CameraTestSupport.h"

namespace {

struct Check {
  bool valid;
  platform::ErrorPtr error;
};

Check run(const ZVCameraPropertyValidator& validator, const ZVCamera& camera) {
  Check check;
  check.valid = validator.validateCamera(camera, &check.error);
  return check;
}

std::string message(const platform::ErrorPtr& error) {
  const platform::Value* text = error ? error->userInfo().find(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return text && text->isString() ? text->string() : std::string();
}

TEST(ZVCameraValidatorTest, IdentifierAndModelMustBeThere) {
  auto named = ZVCamera::create(cameratest::descriptorWithJSON(R"({"info":{"model_number":21,"serial_number":"C3461324698765"}})"));
  auto anonymous = ZVCamera::create(cameratest::descriptorWithJSON(R"({"info":{"model_number":0}})"));
  EXPECT_TRUE(run(ZVCameraIdentifierValidator(), *named).valid);
  EXPECT_TRUE(run(ZVCameraModelNumberValidator(), *named).valid);
  std::vector<std::unique_ptr<ZVCameraPropertyValidator>> validators;
  validators.push_back(std::make_unique<ZVCameraIdentifierValidator>());
  validators.push_back(std::make_unique<ZVCameraModelNumberValidator>());
  for (const auto& validator : validators) {
    const auto check = run(*validator, *anonymous);
    EXPECT_FALSE(check.valid);
    ASSERT_TRUE(check.error);
    EXPECT_EQ(check.error->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(check.error->code(), ZVSDKErrorCodeInvalidData);
    EXPECT_EQ(message(check.error), "Invalid camera. " + anonymous->description());
  }
  EXPECT_FALSE(ZVCameraModelNumberValidator().validateCamera(*anonymous, nullptr));  // no error wanted
}

TEST(ZVCameraValidatorTest, EveryRequiredNetworkNeedsAStatusUpdater) {
  cameratest::WiredCamera both(R"({"info":{"model_number":21,"required_networks":["BLE","WiFi"]}})");
  EXPECT_TRUE(run(ZVCameraNetworkValidator(), *both.camera).valid);

  auto wifiOnly = ZVCamera::create(cameratest::descriptorWithJSON(R"({"info":{"model_number":21,"required_networks":["WiFi","BLE"]}})"));
  auto updaters = ZVStatusUpdaterManager::create();
  updaters->registerStatusUpdater(std::make_shared<cameratest::FakeStatusUpdater>(ZVNetworkTypeWiFi));
  wifiOnly->setStatusUpdateManager(updaters);
  const auto check = run(ZVCameraNetworkValidator(), *wifiOnly);
  EXPECT_FALSE(check.valid);
  EXPECT_EQ(check.error->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_EQ(message(check.error), "Invalid Camera. Required network not found");

  auto none = ZVCamera::create(cameratest::descriptorWithJSON(R"({"info":{"model_number":21}})"));
  EXPECT_TRUE(run(ZVCameraNetworkValidator(), *none).valid);
  platform::DispatchQueue::drainMain();
}

}  // namespace
