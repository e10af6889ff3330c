#pragma once
// Where an asset writer or a reader's client takes samples from, one at a time, in the manner of
// AVAssetReaderOutput: copyNextSampleBuffer() gives the next sample, or none at the end (or once
// its reader has stopped). One consumer thread at a time per output.

#include "platform/media/SampleBuffer.h"

namespace platform::media {

class AssetReaderOutput {
 public:
  virtual ~AssetReaderOutput() = default;
  virtual SampleBufferPtr copyNextSampleBuffer() = 0;
};

}  // namespace platform::media
