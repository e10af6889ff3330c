#pragma once
// A camera for the stream-control and webcam tests, connected to the camera simulator on
// 127.0.0.1 over the HTTP control API, its status saying what the simulated camera says (on,
// system ready, streaming supported).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZelvoSDK/Camera/ConnectedCameraSupport.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "tools/CameraHTTPSimulator.h"

namespace webcamtest {

// The status of a camera that answers (powered on), is ready ("82") and can stream ("55").
inline platform::Value readyStatus() { return json(R"({"status/custom/powered_on": true, "55": 1, "82": 1})"); }

// The camera is found and connected the way a user's is (`cameratest::connectedCamera`), with the
// simulator describing it by `description` and reporting `status`; then the simulator's request
// log is cleared, so a test sees only the requests it causes.
inline std::shared_ptr<ZVCamera> makeCamera(test_support::CameraHTTPSimulator& simulator,
                                            const std::string& description = test_support::CameraHTTPSimulator::webcamCameraDescription(),
                                            const platform::Value& status = readyStatus()) {
  // The camera's info (a test's description gives only what it is about) completed from the
  // simulated camera's own, and answered the same by both requests, as a real camera does.
  auto document = json(description);
  auto* info = document.dictionaryPtr() ? document.dictionaryPtr()->find("info") : nullptr;
  if (!info || !info->dictionaryPtr()) {
    ADD_FAILURE() << "a camera description has an info dictionary";
    return nullptr;
  }
  const auto defaults = json(test_support::CameraHTTPSimulator::webcamCameraDescription());
  for (const auto& [key, value] : *defaults.dictionaryPtr()->find("info")->dictionaryPtr()) {
    if (!info->dictionaryPtr()->contains(key)) info->dictionaryPtr()->set(key, value);
  }
  const platform::Value infoReply = platform::Value::dictionary({{"info", *info}});
  simulator.respond("/zv/zvControl", test_support::SimulatedResponse::json(document.toJSON().value_or("")));
  simulator.respond("/zv/zvControl/info", test_support::SimulatedResponse::json(infoReply.toJSON().value_or("")));
  // The camera reports `status` itself (its numbered entries; the SDK's own entries are set on the
  // camera below), so the status polls of a connected camera keep saying it.
  auto reported = json(R"({"status":{"1":0,"2":4,"8":0,"69":1,"104":1},"settings":{"2":9,"3":1,"47":7}})");
  if (const auto* entries = status.dictionaryPtr()) {
    for (const auto& [key, value] : *entries) {
      const auto* name = key.stringPtr();
      if (name && !name->empty() && name->find_first_not_of("0123456789") == std::string::npos) {
        reported.dictionaryPtr()->find("status")->dictionaryPtr()->set(key, value);
      }
    }
  }
  simulator.respond("/zv/zvControl/status", test_support::SimulatedResponse::json(reported.toJSON().value_or("")));
  auto camera = cameratest::connectedCamera(simulator);
  if (!camera) return nullptr;
  camera->updateStatus(status);
  simulator.clearRequests();
  return camera;
}

}  // namespace webcamtest
