/*
 * Checks how a camera hands out its features: a lookup by class makes the feature, asks whether it
 * is supported, and keeps it for later lookups only if it is. Small feature classes stand for the
 * cases: one that depends on command routing, one that looks up another feature during its own
 * check, and one that relies on the base answer. The fixture registers them before each test and
 * clears them afterwards, since the registry is shared by the whole process, and a global counter
 * shows how often the first one was made. The last test does the same with the log feature and
 * follows it through a request on a camera with fake senders.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLog.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

namespace {

using cameratest::WiredCamera;

// Counts constructions and not successful lookups, so a feature that is made and then refused
// counts too. It is atomic because the threaded test can construct features on several threads at
// once.
std::atomic<int> made{0};

// A feature supported when the camera's senders can route the digital zoom, like the real one.
class RoutedFeature : public ZVCameraFeature {
 public:
  // The name is the registry key: a lookup by this string and a lookup by the type must lead to
  // the same object.
  static constexpr std::string_view kClassName = "RoutedFeature";
  explicit RoutedFeature(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) { ++made; }
  // The camera is held in a local pointer for the whole check, so it cannot go away between the
  // steps. A missing camera or sender manager counts as unsupported.
  bool isSupported() const override {
    const auto owner = camera();
    return owner && owner->commandSenderManager() &&
           owner->commandSenderManager()->canProcessCommandWithIdentifier(kZVCameraCommand_DigitalZoomSet);
  }
};

// A feature that asks for another feature while it is tested.
class NestedFeature : public ZVCameraFeature {
 public:
  static constexpr std::string_view kClassName = "NestedFeature";
  explicit NestedFeature(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {}
  // This calls back into the same manager while a lookup is in progress. A manager that held a
  // non-recursive lock during the support check would hang here.
  bool isSupported() const override { return camera() && camera()->featureByClass<RoutedFeature>() != nullptr; }
};

// The base answers false for any feature that does not say otherwise.
class SilentFeature : public ZVCameraFeature {
 public:
  static constexpr std::string_view kClassName = "SilentFeature";
  explicit SilentFeature(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {}
};

// The command is advertised for BLE and for no other network, so routing it needs a BLE sender
// that accepts it.
constexpr std::string_view kZoomOverBLE = R"({
  "info": {"model_number": 12},
  "commands": [{"key": "ZVCAMERA_DIGITAL_ZOOM_SET", "network_types": ["BLE"]}]
})";

class ZVCameraFeatureManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Reset for each test, since the counter is global and the expected numbers are per test.
    made = 0;
    ZVCameraFeatureManager::registerFeatureClass<RoutedFeature>();
    ZVCameraFeatureManager::registerFeatureClass<NestedFeature>();
    ZVCameraFeatureManager::registerFeatureClass<SilentFeature>();
  }
  void TearDown() override {
    for (auto name : {RoutedFeature::kClassName, NestedFeature::kClassName, SilentFeature::kClassName}) {
      // Replaces each factory with null, so that the test classes do not stay usable in the
      // process-wide registry for tests that run later.
      ZVCameraFeatureManager::registerFeatureClass(std::string(name), nullptr);
    }
  }
};

TEST_F(ZVCameraFeatureManagerTest, ASupportedFeatureIsMadeOnceAndKept) {
  WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
  const auto feature = wired.camera->featureByClass<RoutedFeature>();
  ASSERT_TRUE(feature);
  EXPECT_EQ(feature->camera(), wired.camera);
  EXPECT_EQ(wired.camera->featureByClass(RoutedFeature::kClassName), feature);
  // Two lookups, one by type and one by name, share one construction.
  EXPECT_EQ(made, 1);
}

TEST_F(ZVCameraFeatureManagerTest, AnUnsupportedFeatureIsNoneEachTimeAndIsTriedAgain) {
  // The command is advertised, but no sender has been told to accept it, so it cannot be routed
  // and the feature is refused.
  WiredCamera wired(kZoomOverBLE);
  EXPECT_FALSE(wired.camera->featureByClass<RoutedFeature>());
  EXPECT_FALSE(wired.camera->featureByClass<RoutedFeature>());
  // A refusal is not remembered: each lookup makes a new object and asks again, so two lookups
  // count 2. A feature can therefore appear later, once the camera supports it.
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(wired.camera->featureByClass<SilentFeature>()) << "the base says unsupported";
}

TEST_F(ZVCameraFeatureManagerTest, AnAdvertisedCommandWithoutItsNetworksSenderIsNotEnough) {
  // Advertised over BLE only; the Wi-Fi sender takes it, but the BLE sender is gone.
  WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
  wired.senders->unregisterCommandSenderWithNetworkType(ZVNetworkTypeBLE);
  EXPECT_FALSE(wired.camera->featureByClass<RoutedFeature>());
}

TEST_F(ZVCameraFeatureManagerTest, UnknownClassesGiveNone) {
  // The camera could support the zoom feature, so the null results below come from the names
  // alone. The base class is not registered either.
  WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
  EXPECT_FALSE(wired.camera->featureByClass("ZVCameraFeature"));
  EXPECT_FALSE(wired.camera->featureByClass("std::string"));
  EXPECT_FALSE(ZVCameraFeatureManager::isFeatureClassRegistered("ZVCameraFeature"));
}

TEST_F(ZVCameraFeatureManagerTest, AFeatureMayAskForAnotherWhileItIsTested) {
  WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
  EXPECT_TRUE(wired.camera->featureByClass<NestedFeature>());
}

TEST_F(ZVCameraFeatureManagerTest, ThreadsAskingAtOnceShareOneFeature) {
  WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<std::shared_ptr<RoutedFeature>> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { seen[i] = wired.camera->featureByClass<RoutedFeature>(); });
  }
  for (auto& thread : threads) thread.join();
  // Compares identity and leaves the counter alone: what matters is that all callers end up with
  // one shared feature.
  for (const auto& feature : seen) EXPECT_EQ(feature, seen[0]);
  EXPECT_EQ(wired.camera->featureByClass<RoutedFeature>(), seen[0]);
}

TEST_F(ZVCameraFeatureManagerTest, AManagerWhoseCameraIsGoneMakesNothing) {
  // Kept beyond the block in which the camera lives. The manager must not own its camera, or
  // camera() would still find it below.
  std::shared_ptr<ZVCameraFeatureManager> manager;
  {
    WiredCamera wired(kZoomOverBLE, {std::string(kZVCameraCommand_DigitalZoomSet)});
    manager = wired.camera->featureManager();
  }
  EXPECT_FALSE(manager->camera());
  EXPECT_FALSE(manager->featureByClass<RoutedFeature>());
}

}  // namespace

namespace {

constexpr std::string_view kSystemLogs = R"({
  "info": {"model_number": 12},
  "commands": [{"key": "ZVCAMERA_SYSTEM_LOG_CLEAR", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_SYSTEM_LOG_PREPARE", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_SYSTEM_LOG_LIST", "network_types": ["BLE"]}]
})";

TEST(ZVCameraFeatureLogOfACameraTest, MadeWhenTheCameraAdvertisesTheLogCommandsAndFollowsItsStatus) {
  // A description with no commands at all: the log feature is refused although its class is
  // registered.
  WiredCamera without(R"({"info": {"model_number": 12}})");
  EXPECT_FALSE(without.camera->featureByClass<ZVCameraFeatureLog>());

  // The comparator std::less<> lets the set be searched with a string view without building a
  // string first.
  const std::set<std::string, std::less<>> logCommands{std::string(kZVCameraCommand_SystemLogClear),
                                                       std::string(kZVCameraCommand_SystemLogPrepare),
                                                       std::string(kZVCameraCommand_SystemLogList)};
  WiredCamera wired(kSystemLogs, logCommands);
  wired.camera->updateStatus(platform::Value::dictionary(
      {{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)}}));
  const auto feature = wired.camera->featureByClass<ZVCameraFeatureLog>();
  ASSERT_TRUE(feature);
  EXPECT_EQ(feature->camera(), wired.camera);
  int calls = 0;
  feature->requestLogURLsWithCompletion([&](std::optional<platform::Value::Array>, platform::ErrorPtr) { ++calls; });
  // Both commands are already there when the request returns: the fake sender answers by itself,
  // so the sequence runs straight through to the wait for the ready status.
  EXPECT_EQ(wired.bleSender->identifiers(), (std::vector<std::string>{std::string(kZVCameraCommand_SystemLogClear),
                                                                      std::string(kZVCameraCommand_SystemLogPrepare)}));
  // Here the ready flag comes in as a real status change of the camera, which must reach the
  // feature without a direct call to it.
  wired.camera->updateStatus(platform::Value::dictionary(
      {{platform::Value(kZVCameraStatus_SystemLogsReady), platform::Value(true)}}));
  wired.calls();
  EXPECT_EQ(wired.bleSender->identifiers().back(), kZVCameraCommand_SystemLogList) << "the status change lists the logs";
  EXPECT_EQ(calls, 1);
}

}  // namespace
