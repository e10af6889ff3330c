// Splits the current item of a stream into timed records for the track timeline: the item's
// samples in host byte order, or scaled to doubles ("GPS5") or floats by the stream's "SCAL",
// spread evenly over the payload's time; text, complex items and untimed payloads stay one record.
// One thread at a time.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFParser.h"

class ZVMFAssetSample;
class ZVMFAssetSource;
class ZVMFAssetTrackSegment;

class ZVMFAssetSamples {
 public:
  explicit ZVMFAssetSamples(ZVMFAssetSource* source) : source_(source) {}
  virtual ~ZVMFAssetSamples() = default;

  // 0, or 1 when the buffer for the values cannot be had. The window is not used.
  uint32_t GetNextSampleSegment(ZVMFAssetTrackSegment* segment, ZVMF_PARSER_STATE* state, double start,
                                double end);
  // A record of `length` bytes from `data`, added to the segment's timeline, which owns it; null
  // for an empty record or one whose buffer cannot be had.
  ZVMFAssetSample* AddAssetTimeSample(ZVMFAssetTrackSegment* segment, double time, double rate,
                                      const uint8_t* data, uint32_t length, uint32_t count);

 private:
  ZVMFAssetSource* source_;
};
