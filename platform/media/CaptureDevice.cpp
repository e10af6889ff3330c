/*
 * Finds video devices and reports camera access through one process-wide source, made on first use
 * and replaceable at run time. Each query copies the shared pointer under the mutex and calls the
 * source after releasing it, so a slow device scan holds up no one and a source replaced midway
 * lives until the call ends.
 */
#include "platform/media/CaptureDevice.h"

#include <mutex>

#include "platform/media/V4L2CaptureDeviceSource.h"

namespace platform {

namespace {
std::mutex gMutex;
std::shared_ptr<CaptureDeviceSource>& slot() {
  static auto* source = new std::shared_ptr<CaptureDeviceSource>();  // lives until exit
  return *source;
}
}  // namespace

std::shared_ptr<CaptureDeviceSource> CaptureDevice::source() {
  std::lock_guard lock(gMutex);
  if (!slot()) slot() = std::make_shared<V4L2CaptureDeviceSource>();
  return slot();
}

void CaptureDevice::setSource(std::shared_ptr<CaptureDeviceSource> source) {
  std::lock_guard lock(gMutex);
  // Null is allowed here: the next source() call then makes the video4linux source again.
  slot() = std::move(source);
}

std::shared_ptr<CaptureDevice> CaptureDevice::deviceWithUniqueID(std::string_view uniqueID) {
  for (auto& info : source()->videoDevices()) {
    if (info.uniqueID == uniqueID) return std::make_shared<CaptureDevice>(std::move(info));
  }
  return nullptr;
}

CaptureAuthorizationStatus CaptureDevice::authorizationStatusForMediaType(std::string_view mediaType) {
  if (mediaType != kMediaTypeVideo) return CaptureAuthorizationStatus::NotDetermined;
  return source()->authorizationStatus();
}

void CaptureDevice::requestAccessForMediaType(std::string_view mediaType, std::function<void(bool)> completion) {
  if (mediaType != kMediaTypeVideo) {
    // Runs on the caller's thread before this returns, without asking the source.
    completion(false);
    return;
  }
  source()->requestAccess(std::move(completion));
}

}  // namespace platform
