// The record the track timeline owns: a ZVMFSample with its own buffer. Not copyable, since
// copies handed out point into the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "OmniraKit/zvmf/ZVMFSample.h"

class ZVMFAssetSample : public ZVMFSample {
 public:
  ZVMFAssetSample() = default;
  virtual ~ZVMFAssetSample() = default;
  ZVMFAssetSample(const ZVMFAssetSample&) = delete;
  ZVMFAssetSample& operator=(const ZVMFAssetSample&) = delete;

  float GetSampleRate() const { return static_cast<float>(time); }
  uint32_t GetZVMFType() const { return key; }
  uint32_t GetSampleType() const { return type; }
  uint32_t GetSampleTypeSize() const { return typeSize; }
  const uint8_t* GetSampleBuffer() const { return buffer; }
  // Replaces the buffer by `n` zero bytes: 0, or 2 when they cannot be had.
  uint32_t AllocateBuffer(uint32_t n);
  uint8_t* MutableBuffer() { return storage_.data(); }

 private:
  std::vector<uint8_t> storage_;
};
