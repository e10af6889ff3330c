// Status intake on one thread, readers on another, a disconnection on a third, and the main queue
// delivering all along: readers see whole snapshots, nothing is lost, lazily made members are made
// once, no disconnection's completion is lost, a renamed access point reads whole. Run in the
// ThreadSanitizer configuration too.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

using cameratest::WiredCamera;
using platform::Value;

constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12, "required_networks": ["WiFi"]},
  "modes": [
    {"value": 0, "display_name": "Video", "path_segment": "video", "settings": [{"path_segment": "default_sub_mode",
      "options": [{"value": 0, "display_name": "Video"}, {"value": 1, "display_name": "Looping"}]},
      {"id": 2, "options": [{"value": 1}, {"value": 4}]}]}]
})";

constexpr int kUpdates = 400;
// A key each update writes together with the battery level, so that a reader can tell a whole
// snapshot from a half-written one.
constexpr std::string_view kMirror = "status/custom/test_mirror";

struct ProvisionerStandIn {};

TEST(ZVCameraConcurrencyTest, IntakeReadersAndDisconnectionTogether) {
  std::atomic<int> provisionersMade{0};
  ZVCamera::registerNetworkManagementProvisionerClass([&](const std::shared_ptr<ZVCamera>&) {
    ++provisionersMade;
    const auto owner = std::make_shared<ProvisionerStandIn>();
    return std::shared_ptr<ZVNetworkManagementProvisioner>(
        owner, reinterpret_cast<ZVNetworkManagementProvisioner*>(owner.get()));
  });
  {
    WiredCamera wired(kDescription);
    const auto camera = wired.camera;
    std::atomic<bool> intakeDone{false};
    std::atomic<bool> readersDone{false};
    std::atomic<bool> disconnected{false};
    std::atomic<int> torn{0};

    std::thread intake([&] {
      for (int i = 1; i <= kUpdates; ++i) {
        camera->updateStatus(Value::dictionary({{Value("2"), Value(i)},
                                                {Value(kMirror), Value(i)},
                                                {Value("44"), Value(i % 2)},
                                                {Value(kZVCameraCustomStatus_PoweredOn), Value(i % 3 != 0)}}));
        camera->updateSettings(Value::dictionary({{Value("2"), Value(i % 2 ? 1 : 4)}}));
      }
      intakeDone = true;
    });
    std::thread reader([&] {
      while (!intakeDone) {
        const auto store = camera->settings();
        const Value* level = store->find(kZVCameraStatus_SystemInternalBatteryLevel);
        const Value* mirror = store->find(kMirror);
        if ((level == nullptr) != (mirror == nullptr) || (level && *level != *mirror)) ++torn;
        (void)camera->isShutterAvailable();
        (void)camera->mode();
        (void)camera->supportedModeGroups();
        (void)camera->identifier();
        (void)camera->currentOptionForSetting(camera->settingForKey("video/resolution"));
        (void)camera->networkManagementProvisioner();
      }
      readersDone = true;
    });
    std::thread disconnector([&] {
      while (camera->batteryLevel() < kUpdates / 2) std::this_thread::yield();
      camera->disconnectWithCompletion([&] { disconnected = true; });
      (void)camera->networkManagementProvisioner();
    });

    // The main queue delivers the reports while the threads run.
    ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return readersDone && disconnected; },
                                                      std::chrono::seconds(60)));
    intake.join();
    reader.join();
    disconnector.join();
    platform::DispatchQueue::drainMain();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(camera->batteryLevel(), kUpdates) << "no update was lost";
    EXPECT_EQ(camera->valueForSettingsKey("video/resolution"), Value(4));
    EXPECT_TRUE(camera->isDisconnected());
    EXPECT_FALSE(camera->isDisconnecting());
    EXPECT_EQ(provisionersMade, 1);
    EXPECT_FALSE(wired.recorder->offMain()) << "every report arrived on the main queue";
  }
  ZVCamera::registerNetworkManagementProvisionerClass(nullptr);
}

// Two status commands delivering at once: every key of both lands in the store.
TEST(ZVCameraConcurrencyTest, TwoIntakesAtOnceLoseNothing) {
  WiredCamera wired(kDescription);
  const auto camera = wired.camera;
  auto deliver = [&](const std::string& prefix) {
    for (int i = 0; i < 200; ++i) {
      camera->updateStatus(Value::dictionary({{Value(prefix + std::to_string(i)), Value(i)}}));
    }
  };
  std::thread first(deliver, "status/custom/a");
  std::thread second(deliver, "status/custom/b");
  first.join();
  second.join();
  EXPECT_EQ(camera->settings()->size(), 400u);
  platform::DispatchQueue::drainMain();
}

// Disconnections asked from two threads while the main queue ends the running ones: each
// request's completion runs exactly once, whether a running disconnection takes it or it starts
// its own, however the requests fall against the end of the one before.
TEST(ZVCameraConcurrencyTest, EveryDisconnectionAskedWhileOneRunsIsCompletedOnce) {
  constexpr int kPerThread = 150;
  WiredCamera wired(kDescription);
  const auto camera = wired.camera;
  std::atomic<int> completed{0};
  auto ask = [&] {
    for (int i = 0; i < kPerThread; ++i) {
      camera->disconnectWithCompletion([&] { ++completed; });
      std::this_thread::yield();
    }
  };
  std::thread first(ask);
  std::thread second(ask);
  const bool allCompleted = platform::DispatchQueue::runMainUntil(
      [&] { return completed.load() == 2 * kPerThread; }, std::chrono::seconds(60));
  first.join();
  second.join();
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(allCompleted);
  EXPECT_EQ(completed.load(), 2 * kPerThread);
  EXPECT_FALSE(camera->isDisconnecting());
}

// The access point renamed from one thread (the setup's completion stores the new name in the
// camera's info) while others read the name and the description: every read sees one whole name.
TEST(ZVCameraConcurrencyTest, RenamingTheAccessPointWhileItsNameIsRead) {
  constexpr int kRenames = 300;
  const std::string names[] = {"Long-Access-Point-Name-One", "Another_Long_AP_Name_Two"};
  WiredCamera wired(R"({"info": {"serial_number": "C3441324567890", "model_number": 12, "ap_ssid": "First"},
                        "commands": [{"key": "ZVCAMERA_SET_WIFI_CONFIG_V2", "network_types": ["WiFi"]}]})",
                    {std::string(kZVCameraCommand_SetWifiConfigV2)});
  const auto camera = wired.camera;
  camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
                                          {Value(kZVCameraStatus_StorageSdStatus), Value(0)}}));
  std::atomic<bool> renamed{false};
  std::atomic<int> failures{0};
  std::atomic<int> torn{0};
  std::thread renamer([&] {
    for (int i = 0; i < kRenames; ++i) {
      camera->setWiFiSSID(names[i % 2], [&](platform::ErrorPtr error) { failures += error ? 1 : 0; });
    }
    renamed = true;
  });
  auto read = [&] {
    while (!renamed) {
      const auto ssid = camera->ssid();
      if (ssid && *ssid != "First" && *ssid != names[0] && *ssid != names[1]) ++torn;
      if (camera->description().find("ssid: ") == std::string::npos) ++torn;
    }
  };
  std::thread first(read);
  std::thread second(read);
  renamer.join();
  first.join();
  second.join();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(camera->ssid(), names[(kRenames - 1) % 2]);
}

}  // namespace
