#pragma once
// The camera feature that puts a connected camera into webcam mode and delivers its live stream as
// decoded frames ('2vuy' sample buffers, one per frame) to its delegate on the main queue. It owns
// the camera's webcam, and so its whole pipeline, from the moment it is made; the camera's feature
// manager keeps it only for a camera that advertises the webcam command. Releasing it stops the
// preview; that stop runs to its end.
//
// Client calls come from any queue (the main queue as a rule); completions come on the main
// queue. A frame decoded after a stop has begun goes nowhere.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraFeatureWebcamDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcam.h"
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcamOutput.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"

class ZVCameraFeatureWebcam final : public ZVCameraFeature,
                                    public ZVCameraWebcamOutput,
                                    public std::enable_shared_from_this<ZVCameraFeatureWebcam> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeatureWebcam";
  using Completion = ZVCameraWebcam::Completion;

  static std::shared_ptr<ZVCameraFeatureWebcam> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraFeatureWebcam() override;

  bool isSupported() const override;
  // The values of the currently valid options of the camera's "broadcast/window_size" setting,
  // in the setting's order; empty without camera, setting or valid option.
  std::vector<int64_t> supportedResolutions() const;

  // The resolution number goes to the camera as it is given.
  void startPreviewWithResolutionIsLowPower(uint64_t resolution, bool isLowPower, Completion completion);
  void stopPreviewWithCompletion(Completion completion);

  std::shared_ptr<ZVCameraFeatureWebcamDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraFeatureWebcamDelegate> delegate);
  const std::shared_ptr<ZVCameraWebcam>& webcam() const { return webcam_; }

  // The webcam's frames, moved to the main queue for the delegate.
  void webcam(ZVCameraWebcam& webcam, const platform::media::SampleBufferPtr& didOutputSampleBuffer) override;

 private:
  explicit ZVCameraFeatureWebcam(const std::shared_ptr<ZVCamera>& camera);

  std::shared_ptr<ZVCameraWebcam> webcam_;
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraFeatureWebcamDelegate> delegate_;
};
