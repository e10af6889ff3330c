#pragma once
// Receives the decoded frames of one stream, on the output's serial queue; the buffer is valid for
// the call.

#include "platform/media/SampleBuffer.h"

class ZVCameraPlayerVideoDataOutput;

class ZVCameraPlayerVideoDataOutputDelegate {
 public:
  virtual ~ZVCameraPlayerVideoDataOutputDelegate() = default;
  virtual void output(ZVCameraPlayerVideoDataOutput& output, const platform::media::SampleBufferPtr& didOutputSampleBuffer) = 0;
};
