#pragma once
// A camera connected for a test the way a user's camera is: the SDK's Ethernet scanner finds the
// simulated camera on the loopback link (a test network whose only interface is loopback, so the
// host's own links play no part) and the connector connects it. Runs the main queue until the
// outcome; the camera, or null with the failure recorded.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "support/FakeNetworkEnvironment.h"
#include "tools/CameraHTTPSimulator.h"
#include "tools/CameraLinkConnection.h"

namespace cameratest {

inline std::shared_ptr<ZVCamera> connectedCamera(
    const test_support::CameraHTTPSimulator& simulator,
    std::optional<platform::URLSessionConfiguration> sessionConfiguration = std::nullopt) {
  auto network = std::make_shared<test_support::FakeNetworkEnvironment>();
  network->interfaces->setAddresses(std::vector<platform::InterfaceAddress>{test_support::ipv4("lo", simulator.address())});
  CameraLinkConnection::Options options;
  options.cameraAddress = simulator.address();
  options.cameraPort = simulator.port();
  options.interfaces = network->interfaces;
  options.changes = network->changes;
  options.sessionConfiguration = std::move(sessionConfiguration);
  auto link = CameraLinkConnection::create(std::move(options));
  bool finished = false;
  std::shared_ptr<ZVCamera> camera;
  platform::ErrorPtr error;
  link->start([&](std::shared_ptr<ZVCamera> connected, platform::ErrorPtr failure) {
    finished = true;
    camera = std::move(connected);
    error = std::move(failure);
  });
  // A wide net only a hung run reaches.
  platform::DispatchQueue::runMainUntil([&] { return finished; }, std::chrono::seconds(60));
  if (!finished) link->cancel();
  EXPECT_TRUE(camera) << (error ? error->localizedDescription() +
                                      (error->underlyingError() ? ": " + error->underlyingError()->localizedDescription() : "")
                                : finished ? "no camera" : "no outcome");
  return camera;
}

// What the simulated camera reports from "/zv/zvControl/status": `reported` (its status and
// settings document) with the numbered entries of `status` written in. The SDK's own entries
// ("status/custom/...") are not the camera's to report; the caller sets those on the camera.
inline void reportStatus(test_support::CameraHTTPSimulator& simulator, platform::Value& reported,
                         const platform::Value& status) {
  if (const auto* entries = status.dictionaryPtr()) {
    for (const auto& [key, value] : *entries) {
      const auto* name = key.stringPtr();
      if (name && !name->empty() && name->find_first_not_of("0123456789") == std::string::npos) {
        reported.dictionaryPtr()->find("status")->dictionaryPtr()->set(key, value);
      }
    }
  }
  simulator.respond("/zv/zvControl/status", test_support::SimulatedResponse::json(reported.toJSON().value_or("")));
}

// The status document a simulated camera starts from.
inline platform::Value initialReportedStatus() {
  return json(R"({"status":{"1":0,"2":4,"8":0,"69":1,"104":1},"settings":{"2":9,"3":1,"47":7}})");
}

// A camera the simulator describes by `description` and that reports `status`, found and connected
// as above; then the simulator's request log is cleared, so a test sees only the requests it
// causes. `reported` gives the status document the simulator starts from (the simulated camera's
// usual one when it is not a dictionary) and receives the one it answers, for later changes.
inline std::shared_ptr<ZVCamera> connectedCamera(test_support::CameraHTTPSimulator& simulator, const std::string& description,
                                                 const platform::Value& status, platform::Value& reported) {
  // The description and its info (a test's description gives only what it is about) completed
  // from the simulated camera's own, the info answered the same by both requests, as a real
  // camera does.
  auto document = json(description);
  auto* info = document.dictionaryPtr() ? document.dictionaryPtr()->find("info") : nullptr;
  if (!info || !info->dictionaryPtr()) {
    ADD_FAILURE() << "a camera description has an info dictionary";
    return nullptr;
  }
  const auto defaults = json(test_support::CameraHTTPSimulator::webcamCameraDescription());
  for (const auto& [key, value] : *defaults.dictionaryPtr()) {
    if (!document.dictionaryPtr()->contains(key)) document.dictionaryPtr()->set(key, value);
  }
  info = document.dictionaryPtr()->find("info");
  for (const auto& [key, value] : *defaults.dictionaryPtr()->find("info")->dictionaryPtr()) {
    if (!info->dictionaryPtr()->contains(key)) info->dictionaryPtr()->set(key, value);
  }
  const platform::Value infoReply = platform::Value::dictionary({{"info", *info}});
  simulator.respond("/zv/zvControl", test_support::SimulatedResponse::json(document.toJSON().value_or("")));
  simulator.respond("/zv/zvControl/info", test_support::SimulatedResponse::json(infoReply.toJSON().value_or("")));
  // The camera reports `status` itself, so the status polls of a connected camera keep saying it.
  if (!reported.dictionaryPtr()) reported = initialReportedStatus();
  reportStatus(simulator, reported, status);
  auto camera = connectedCamera(simulator);
  if (!camera) return nullptr;
  camera->updateStatus(status);
  simulator.clearRequests();
  return camera;
}

}  // namespace cameratest
