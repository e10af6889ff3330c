#pragma once
// What receives the decoder's frames: called on the decoder's processing queue, one frame at a
// time, in decode order. The sample buffer is valid for the call; an output that keeps it holds
// its own reference, and one that wants another thread moves it there.

#include <memory>

#include "platform/media/SampleBuffer.h"

class ZVVideoDecoder;

class ZVVideoDecoderOutput {
 public:
  virtual ~ZVVideoDecoderOutput() = default;
  virtual void videoDecoder(ZVVideoDecoder& decoder, const platform::media::SampleBufferPtr& didOutputSampleBuffer) = 0;
};

using ZVVideoDecoderOutputPtr = std::shared_ptr<ZVVideoDecoderOutput>;
