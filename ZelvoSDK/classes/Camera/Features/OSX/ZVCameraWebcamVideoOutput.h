#pragma once
// The decoder output at the end of the webcam's pipeline: hands each frame to its callback, on the
// decoder's queue. The callback is set before the stream starts.

#include <functional>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoderOutput.h"

class ZVCameraWebcamVideoOutput final : public ZVVideoDecoderOutput {
 public:
  using SampleBufferReady = std::function<void(const platform::media::SampleBufferPtr& sampleBuffer)>;

  void videoDecoder(ZVVideoDecoder& decoder, const platform::media::SampleBufferPtr& didOutputSampleBuffer) override {
    if (sampleBufferReady_) sampleBufferReady_(didOutputSampleBuffer);
  }
  const SampleBufferReady& sampleBufferReady() const { return sampleBufferReady_; }
  void setSampleBufferReady(SampleBufferReady callback) { sampleBufferReady_ = std::move(callback); }

 private:
  SampleBufferReady sampleBufferReady_;
};
