/*
 * Connects a camera's webcam to a delegate on the main queue. Starting a preview registers this
 * feature as the webcam's output and then starts the webcam. Each frame enters through webcam(),
 * is posted to the main queue, and is handed to whichever delegate is set by then. Stopping
 * detaches the output before it asks the webcam to stop.
 */
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcam.h"

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVCameraFeatureWebcam> ZVCameraFeatureWebcam::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVCameraFeatureWebcam>(new ZVCameraFeatureWebcam(camera));
}

ZVCameraFeatureWebcam::ZVCameraFeatureWebcam(const std::shared_ptr<ZVCamera>& camera)
    : ZVCameraFeature(camera), webcam_(ZVCameraWebcam::create(camera)) {}

ZVCameraFeatureWebcam::~ZVCameraFeatureWebcam() {
  webcam_->setOutput({});
  // Sent even if no preview was ever started. Without a completion, an error from this stop is
  // dropped.
  webcam_->stopWithCompletion(nullptr);
}

bool ZVCameraFeatureWebcam::isSupported() const { return webcam_->isSupported(); }

std::vector<int64_t> ZVCameraFeatureWebcam::supportedResolutions() const {
  std::vector<int64_t> resolutions;
  auto camera = this->camera();
  if (!camera) return resolutions;
  auto setting = camera->settingForKey(kZVCameraSetting_BroadcastWindowSize);
  if (!setting) return resolutions;
  for (const auto& option : setting->currentlyValidOptions()) {
    // Null options are skipped, so the result can be shorter than the setting's list.
    if (option) resolutions.push_back(option->value());
  }
  return resolutions;
}

void ZVCameraFeatureWebcam::startPreviewWithResolutionIsLowPower(uint64_t resolution, bool isLowPower,
                                                                 Completion completion) {
  // Set before the start so that the first decoded frame already finds an output. The reference is
  // weak, so the webcam does not keep its owner alive.
  webcam_->setOutput(weak_from_this());
  webcam_->startWithResolutionIsLowPower(resolution, isLowPower, std::move(completion));
}

void ZVCameraFeatureWebcam::stopPreviewWithCompletion(Completion completion) {
  // Detached first, so frames decoded while the stop is under way find no output. Frames already
  // posted to the main queue are still delivered.
  webcam_->setOutput({});
  webcam_->stopWithCompletion(std::move(completion));
}

std::shared_ptr<ZVCameraFeatureWebcamDelegate> ZVCameraFeatureWebcam::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraFeatureWebcam::setDelegate(std::weak_ptr<ZVCameraFeatureWebcamDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ZVCameraFeatureWebcam::webcam(ZVCameraWebcam&, const platform::media::SampleBufferPtr& sampleBuffer) {
  // A strong capture would let queued frames prolong the feature's life; with a weak one, frames
  // that outlive it are dropped.
  std::weak_ptr<ZVCameraFeatureWebcam> weak = weak_from_this();
  // The buffer is retained for the hop and released after the call; it is never copied.
  platform::DispatchQueue::main()->async([weak, sampleBuffer] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->webcam(*self, sampleBuffer);
  });
}
