#pragma once
// A camera for the stream-control and webcam tests: made from the simulated camera's description,
// its commands carried over the HTTP control API to the camera simulator on 127.0.0.1, and its
// status saying what the simulated camera says (on, system ready, streaming supported).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "tools/CameraHTTPSimulator.h"

namespace webcamtest {

// The status of a camera that answers (powered on), is ready ("82") and can stream ("55").
inline platform::Value readyStatus() { return json(R"({"status/custom/powered_on": true, "55": 1, "82": 1})"); }

inline std::shared_ptr<ZVCamera> makeCamera(const test_support::CameraHTTPSimulator& simulator,
                                            const std::shared_ptr<ZVHTTPCameraClient>& client,
                                            const std::string& description = test_support::CameraHTTPSimulator::webcamCameraDescription(),
                                            const platform::Value& status = readyStatus()) {
  platform::ErrorPtr error;
  auto descriptor = ZVCameraDescriptionJSONParser::parse(json(description), &error);
  EXPECT_TRUE(descriptor) << (error ? error->localizedDescription() : "");
  if (!descriptor) return nullptr;
  auto camera = ZVCamera::create(descriptor);
  auto senders = std::make_shared<ZVCommandSenderManager>();
  senders->registerCommandSender(ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client, "127.0.0.1", simulator.port(), "0441690abc0d"));
  camera->setCommandSenderManager(senders);
  camera->updateStatus(status);
  return camera;
}

}  // namespace webcamtest
