#pragma once
// Where capture devices come from, and whether this user may use them: video4linux devices on
// this system (V4L2CaptureDeviceSource), a fake in tests. Any thread.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Camera access, in the values of the capture-device authorization status.
enum class CaptureAuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

struct CaptureDeviceInfo {
  std::string uniqueID;
  std::string localizedName;
  std::string path;  // the device node
  bool supportsVideoMirroring = true;
};

class CaptureDeviceSource {
 public:
  virtual ~CaptureDeviceSource() = default;
  virtual std::vector<CaptureDeviceInfo> videoDevices() = 0;
  virtual CaptureAuthorizationStatus authorizationStatus() = 0;
  // Asks the user for access; `completion` runs once, on any thread.
  virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
  // What the user can do to get access, as a sentence or two; empty when there is nothing to say.
  virtual std::string accessAdvice() { return {}; }
};

}  // namespace platform
