#pragma once
// Receives pairs of decoded frames with equal presentation times, primary first, on the output's
// serial queue; the buffers are valid for the call.

#include <array>

#include "platform/media/SampleBuffer.h"

class ZVCameraPlayerDualStreamVideoDataOutput;

class ZVCameraPlayerDualStreamVideoDataOutputDelegate {
 public:
  virtual ~ZVCameraPlayerDualStreamVideoDataOutputDelegate() = default;
  virtual void output(ZVCameraPlayerDualStreamVideoDataOutput& output,
                      const std::array<platform::media::SampleBufferPtr, 2>& didOutputSampleBuffers) = 0;
};
