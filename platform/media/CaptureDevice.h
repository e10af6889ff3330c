#pragma once
// A video capture device, in the manner of AVCaptureDevice: found by unique ID among the devices
// of the process-wide device source, and the camera access status of the process. Any thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/media/CaptureDeviceSource.h"

namespace platform {

inline constexpr std::string_view kMediaTypeVideo = "vide";

class CaptureDevice {
 public:
  explicit CaptureDevice(CaptureDeviceInfo info) : info_(std::move(info)) {}

  // The source the class methods use: video4linux unless a test installs another.
  static std::shared_ptr<CaptureDeviceSource> source();
  static void setSource(std::shared_ptr<CaptureDeviceSource> source);

  // Null when no video device has that ID.
  static std::shared_ptr<CaptureDevice> deviceWithUniqueID(std::string_view uniqueID);
  // Only video is known; any other media type is "not determined" and is never granted.
  static CaptureAuthorizationStatus authorizationStatusForMediaType(std::string_view mediaType);
  static void requestAccessForMediaType(std::string_view mediaType, std::function<void(bool granted)> completion);
  // How this user gets access to the video devices; empty when nothing stands in the way.
  static std::string accessAdvice() { return source()->accessAdvice(); }

  const std::string& uniqueID() const { return info_.uniqueID; }
  const std::string& localizedName() const { return info_.localizedName; }
  const CaptureDeviceInfo& info() const { return info_; }

 private:
  CaptureDeviceInfo info_;
};

}  // namespace platform
