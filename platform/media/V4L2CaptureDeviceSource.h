#pragma once
// Video capture devices of this system: the /dev/video* nodes that capture video, named by their
// driver's card name (the virtual camera's loopback device carries the name the daemon gives it,
// which serves as its unique ID). Access is the device nodes' permissions: there is nobody to ask,
// so the status is never "not determined" and a request answers at once. Any thread.

#include <filesystem>

#include "platform/media/CaptureDeviceSource.h"

namespace platform {

class V4L2CaptureDeviceSource final : public CaptureDeviceSource {
 public:
  explicit V4L2CaptureDeviceSource(std::filesystem::path devices = "/dev") : devices_(std::move(devices)) {}

  std::vector<CaptureDeviceInfo> videoDevices() override;
  // Authorized when there is no device, or when this user may open one of them.
  CaptureAuthorizationStatus authorizationStatus() override;
  void requestAccess(std::function<void(bool)> completion) override;
  // Names each device node this user can't open, with its group and permissions, and how to join
  // that group.
  std::string accessAdvice() override;

 private:
  std::filesystem::path devices_;
};

}  // namespace platform
