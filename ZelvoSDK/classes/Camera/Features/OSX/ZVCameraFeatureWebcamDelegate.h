#pragma once
// The webcam feature's client: told of every decoded frame on the main queue. The buffer is valid
// for the call; a client that keeps it holds its own reference.

#include "platform/media/SampleBuffer.h"

class ZVCameraFeatureWebcam;

class ZVCameraFeatureWebcamDelegate {
 public:
  virtual ~ZVCameraFeatureWebcamDelegate() = default;
  virtual void webcam(ZVCameraFeatureWebcam& webcam, const platform::media::SampleBufferPtr& didOutputSampleBuffer) = 0;
};
