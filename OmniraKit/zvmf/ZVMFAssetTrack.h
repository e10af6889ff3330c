// The telemetry track of a source: loads one payload at a time into the source's parser state
// (keeping the payload's start and end time) and owns the timeline of records made from the
// payloads. Lives as long as its source; one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "OmniraKit/zvmf/ZVMFLibTypes.h"

class ZVMFAssetSource;
class ZVMFAssetTrackTimeline;
class ZVMFTimeRange;
struct ZVMFSample;

class ZVMFAssetTrack {
 public:
  explicit ZVMFAssetTrack(ZVMFAssetSource* source);
  virtual ~ZVMFAssetTrack();
  ZVMFAssetTrack(const ZVMFAssetTrack&) = delete;
  ZVMFAssetTrack& operator=(const ZVMFAssetTrack&) = delete;

  // The source's payload count (also stored in the source).
  uint32_t GetSampleSegments();
  // Loads payload `index`: 1 when the parser state is bound to it, 0 when it is missing or empty.
  uint32_t GetSampleSegmentTime(uint32_t index, double* start, double* end);
  void GetPayloadTimes(double* start, double* end) const {
    *start = start_;
    *end = end_;
  }

  ZVMFAssetTrackTimeline* Timeline() { return timeline_.get(); }
  uint32_t GetSampleCount(uint32_t key, uint32_t* count);
  uint32_t GetSample(uint32_t key, uint32_t index, ZVMFSample* sample);
  uint32_t GetSampleTimeRangeCount();
  ZVMFTimeRange* GetSampleTimeRange(uint32_t index);
  void ResetTimeline();
  uint32_t ExportTimeline(FILE* stream, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, uint32_t key, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, uint32_t key, double start, double end, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, double start, double end, ZVMF_EXPORT_FILE_TYPE type);

 private:
  double start_ = 0;
  double end_ = 0;
  ZVMFAssetSource* source_;
  std::unique_ptr<ZVMFAssetTrackTimeline> timeline_;
};
