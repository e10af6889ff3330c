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
  platform::Value reported;
  return cameratest::connectedCamera(simulator, description, status, reported);
}

}  // namespace webcamtest
