#pragma once
// A camera's direct firmware update: the host uploads a firmware file to the camera and has it
// installed (ZVCameraFirmwareUpdaterV1, ZVCameraFirmwareUpdaterV2 for the two generations of the
// camera's update endpoint). An updater holds its camera weakly: an update or a cancel whose
// camera went away stops at its next step and completes, once, with SDK error 6. Completions and
// progress run where the camera's commands complete (camera gone before the first command: on the
// calling thread).

#include <functional>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/net/Progress.h"
#include "platform/net/URL.h"

class ZVCameraFirmwareUpdater {
 public:
  using ProgressBlock = std::function<void(const std::shared_ptr<platform::Progress>& progress)>;
  using Completion = std::function<void(platform::ErrorPtr error)>;

  virtual ~ZVCameraFirmwareUpdater() = default;

  // `fileURL` names the firmware file (a file URL).
  virtual void updateWithURL(const platform::URL& fileURL, ProgressBlock progress, Completion completion) = 0;
  virtual void cancelWithCompletion(Completion completion) = 0;
};

using ZVCameraFirmwareUpdaterPtr = std::shared_ptr<ZVCameraFirmwareUpdater>;
