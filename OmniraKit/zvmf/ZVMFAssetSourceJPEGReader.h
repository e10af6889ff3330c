// The telemetry of a JPEG photo: the contents of its APP6 segment, found by walking the segments
// of the whole file read into memory through bounds-checked reads. Parses once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/ZVMFRational.h"

class ZVMFAssetSourceJPEGReader {
 public:
  ZVMFAssetSourceJPEGReader() = default;
  virtual ~ZVMFAssetSourceJPEGReader() = default;

  // 0, or 2 when the file cannot be read, is not a JPEG or holds no usable APP6 segment.
  uint32_t ParseJPEG(const std::string& path);
  // The same over bytes already in memory.
  uint32_t ParseJPEGBytes(const uint8_t* data, size_t size);
  uint32_t Open(const std::string& path) { return ParseJPEG(path); }
  void Close() {}

  uint32_t GetPayloadCount() const { return 1; }
  uint32_t GetPayloadSize(uint32_t) const { return payloadSize_; }
  const uint32_t* GetPayload(uint32_t) const { return payloadSize_ ? payload_.data() : nullptr; }
  uint32_t GetPayloadTime(uint32_t, double* start, double* end) const;
  float GetAssetDuration() const { return static_cast<float>(payloadSize_); }
  uint32_t GetAssetDuration(ZVMFRational& duration) const {
    duration = static_cast<double>(payloadSize_);
    return 0;
  }
  double GetSampleRate(uint32_t) const { return 1.0; }
  double GetSampleRate(uint32_t, double* first, double* last) const;

 private:
  uint32_t payloadSize_ = 0;
  std::vector<uint32_t> payload_;  // words, so that the parser may read it in place
};
