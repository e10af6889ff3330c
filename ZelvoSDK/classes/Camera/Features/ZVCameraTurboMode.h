#pragma once
// Switches the camera's turbo mode on or off. No state of its own. Supported when the camera
// advertises the turbo command.

#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"

class ZVCameraTurboMode : public ZVCameraObservingFeature {
 public:
  static constexpr std::string_view kClassName = "ZVCameraTurboMode";

  explicit ZVCameraTurboMode(const std::shared_ptr<ZVCamera>& camera) : ZVCameraObservingFeature(camera) {}

  bool isSupported() const override;
  void setEnable(bool on, ErrorCompletion completion);
};
