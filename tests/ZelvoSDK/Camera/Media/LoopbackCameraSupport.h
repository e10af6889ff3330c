#pragma once
// A camera whose HTTP control API is the loopback camera simulator, found and connected the way a
// user's camera is (`cameratest::connectedCamera`): described in the test (its commands over
// Wi-Fi), switched on with its card ready. Shared by the media and firmware update tests; the
// sensor pairing tests use its description.

#include <memory>
#include <set>
#include <string>

#include "ZelvoSDK/Camera/ConnectedCameraSupport.h"
#include "ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "tools/CameraHTTPSimulator.h"

namespace loopback_camera {

// A description of model `model` listing `commands`, each over Wi-Fi.
inline std::string description(const std::set<std::string>& commands, uint64_t model = 21) {
  std::string list;
  for (const auto& command : commands) {
    list += (list.empty() ? "" : ",") + std::string(R"({"key": ")") + command + R"(", "network_types": ["WiFi"]})";
  }
  return R"({"info": {"serial_number": "C3441324567890", "model_number": )" + std::to_string(model) +
         R"(}, "commands": [)" + list + "]}";
}

class LoopbackCameraTest : public http_test::HTTPTest {
 protected:
  // Makes `camera`, listing `commands`.
  void makeCamera(const std::set<std::string>& commands, uint64_t model = 21) {
    // The camera reports only what a test sets.
    reported = json(R"({"status":{},"settings":{}})");
    camera = cameratest::connectedCamera(
        simulator, description(commands, model),
        platform::Value(platform::Dictionary({{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)},
                                              {platform::Value(kZVCameraStatus_StorageSdStatus), platform::Value(0)}})),
        reported);
    ASSERT_TRUE(camera);
    platform::DispatchQueue::drainMain();
  }

  void TearDown() override {
    platform::DispatchQueue::drainMain();
    camera.reset();
    http_test::HTTPTest::TearDown();
  }

  // The camera reports `entries` from now on (its numbered ones through its status replies).
  void setStatus(std::initializer_list<platform::Dictionary::Entry> entries) {
    const platform::Value status{platform::Dictionary(entries)};
    cameratest::reportStatus(simulator, reported, status);
    camera->updateStatus(status);
    platform::DispatchQueue::drainMain();
  }

  // The camera's Wi-Fi status updater, the one that polls the simulator.
  std::shared_ptr<ZVControlStatusUpdater> statusUpdater() const {
    for (const auto& updater : camera->statusUpdateManager()->statusUpdaters()) {
      if (auto control = std::dynamic_pointer_cast<ZVControlStatusUpdater>(updater)) return control;
    }
    return nullptr;
  }

  // Requests the simulator received for `path`.
  size_t requestsFor(std::string_view path) const {
    size_t count = 0;
    for (const auto& request : simulator.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  test_support::CameraHTTPSimulator simulator;
  platform::Value reported;
  std::shared_ptr<ZVCamera> camera;
};

}  // namespace loopback_camera
