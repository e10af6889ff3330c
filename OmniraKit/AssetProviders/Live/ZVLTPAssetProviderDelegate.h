#pragma once
// The consumer of the flat live source (the webcam renderer): it receives each batch of decoded sample buffers, synchronously, on
// the thread that delivers them. The array is the caller's; whatever the consumer keeps beyond
// the call it copies itself.

#include <vector>

#include "platform/media/SampleBuffer.h"

class ZVLTPAssetProviderDelegate {
 public:
  virtual ~ZVLTPAssetProviderDelegate() = default;
  virtual void sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) = 0;
};
