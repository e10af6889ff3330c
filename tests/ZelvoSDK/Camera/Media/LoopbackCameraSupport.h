#pragma once
// A camera object whose HTTP control API is the loopback camera simulator: made from a
// description written in the test (its commands over Wi-Fi), switched on with its card ready, its
// commands carried by the real control sender and HTTP client, its status updaters fakes that
// record the polling interval. Shared by the media and firmware update tests.

#include <set>
#include <string>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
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
    client = ZVHTTPCameraClient::create();
    control = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client, "127.0.0.1", simulator.port(),
                                                                             "0441690abc0d");
    camera = ZVCamera::create(cameratest::descriptorWithJSON(description(commands, model)));
    senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(control);
    updaters = ZVStatusUpdaterManager::create();
    updaters->registerStatusUpdater(updater);
    camera->setCommandSenderManager(senders);
    camera->setStatusUpdateManager(updaters);
    setStatus({{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)},
               {platform::Value(kZVCameraStatus_StorageSdStatus), platform::Value(0)}});
  }

  void TearDown() override {
    platform::DispatchQueue::drainMain();
    camera.reset();
    senders.reset();
    updaters.reset();
    control.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  void setStatus(std::initializer_list<platform::Dictionary::Entry> entries) {
    camera->updateStatus(platform::Value(platform::Dictionary(entries)));
    platform::DispatchQueue::drainMain();
  }

  // Requests the simulator received for `path`.
  size_t requestsFor(std::string_view path) const {
    size_t count = 0;
    for (const auto& request : simulator.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  test_support::CameraHTTPSimulator simulator;
  cameratest::StatusCommandClasses statusCommandClasses;
  std::shared_ptr<cameratest::FakeStatusUpdater> updater =
      std::make_shared<cameratest::FakeStatusUpdater>(ZVNetworkTypeWiFi);
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVControlCommandSender> control;
  std::shared_ptr<ZVCommandSenderManager> senders;
  std::shared_ptr<ZVStatusUpdaterManager> updaters;
  std::shared_ptr<ZVCamera> camera;
};

}  // namespace loopback_camera
