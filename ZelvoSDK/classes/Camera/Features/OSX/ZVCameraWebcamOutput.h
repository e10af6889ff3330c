#pragma once
// Receives the webcam's decoded frames, on the decoder's queue; the buffer is valid for the call.

#include "platform/media/SampleBuffer.h"

class ZVCameraWebcam;

class ZVCameraWebcamOutput {
 public:
  virtual ~ZVCameraWebcamOutput() = default;
  virtual void webcam(ZVCameraWebcam& webcam, const platform::media::SampleBufferPtr& didOutputSampleBuffer) = 0;
};
