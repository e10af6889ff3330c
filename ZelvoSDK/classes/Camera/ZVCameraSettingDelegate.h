#pragma once
// Hears which of a camera's settings became usable or unusable, which changed their valid options
// and which may show another current option. Each list holds setting key paths. Every operation
// is optional and arrives on the main queue; the camera holds the delegate weakly.

#include <memory>
#include <string>
#include <vector>

class ZVCamera;

class ZVCameraSettingDelegate {
 public:
  using KeyPaths = std::vector<std::string>;

  virtual ~ZVCameraSettingDelegate() = default;

  virtual void cameraDidEnableSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths&) {}
  virtual void cameraDidDisableSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths&) {}
  virtual void cameraDidUpdateValidOptionsForSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths&) {}
  // Every setting a change touched, whether or not its own value changed.
  virtual void cameraDidUpdateCurrentOptionForSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths&) {}
};
