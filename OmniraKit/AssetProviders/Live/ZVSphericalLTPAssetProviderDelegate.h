#pragma once
// The consumer of the 360 live source (the 360 player views): it receives each batch of decoded sample buffers, synchronously, on
// the thread that delivers them. The array is the caller's; whatever the consumer keeps beyond
// the call it copies itself.

#include <vector>

#include "platform/media/SampleBuffer.h"

class ZVSphericalLTPAssetProviderDelegate {
 public:
  virtual ~ZVSphericalLTPAssetProviderDelegate() = default;
  virtual void sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) = 0;
};
