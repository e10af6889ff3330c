#pragma once
// Hears the camera's media offload state as its offload status command reports it: on the main
// queue, only for a state dictionary that is not empty. The camera holds the delegate weakly.

#include <memory>

#include "platform/foundation/Value.h"

class ZVCamera;

class ZVCameraMediaOffloadDelegate {
 public:
  virtual ~ZVCameraMediaOffloadDelegate() = default;

  virtual void cameraDidMediaOffloadStateChange(const std::shared_ptr<ZVCamera>&, const platform::Value&) {}
};
