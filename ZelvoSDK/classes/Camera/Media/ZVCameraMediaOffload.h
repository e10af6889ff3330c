#pragma once
// A camera's media offload as a client follows and switches it: whether the camera offers it, the
// delegate that hears its offload state (kept by the camera, weakly; set only on a camera that
// offers offload, which then reports the state through its offload status command), switching
// offload on and off, and reading the state once.
//
// Holds its camera weakly and keeps no state of its own. Any thread; completions arrive where the
// command completes, refusals on the calling thread.

#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Camera/ZVCameraMediaOffloadDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCamera;

class ZVCameraMediaOffload {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  // The offload state dictionary, or the error.
  using StatusCompletion = std::function<void(platform::Value state, platform::ErrorPtr error)>;

  explicit ZVCameraMediaOffload(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  // The camera lists both the offload enable and get-status commands.
  bool isMediaOffloadSupported() const;
  // The camera lists the selective offload command.
  bool isSelectiveMediaOffloadSupported() const;

  std::shared_ptr<ZVCameraMediaOffloadDelegate> mediaOffloadDelegate() const;
  // Starts (a delegate) or stops (none) the camera's offload status reports and keeps the
  // delegate. False, with SDK error 7 "Delegate not supported on camera <model>" and the old
  // delegate kept, on a camera without offload.
  bool setMediaOffloadDelegate(const std::shared_ptr<ZVCameraMediaOffloadDelegate>& delegate,
                               platform::ErrorPtr* error = nullptr) const;

  void enableMediaOffload(bool enable, ErrorCompletion completion) const;
  void requestMediaOffloadStatusWithCompletion(StatusCompletion completion) const;

 private:
  std::weak_ptr<ZVCamera> camera_;
};
