// The records made from a source's payloads, in the order added, queried by key and time through
// the source's device filter, with the time segments of the payloads, and exported as JSON or as
// a text dump of every item. Owns its records and the time ranges it hands out. One thread at a
// time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OmniraKit/zvmf/ZVMFAssetSample.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFTimeRange.h"

class ZVMFAssetSource;

class ZVMFAssetTrackTimeline {
 public:
  using Pair = std::pair<double, ZVMFAssetSample*>;

  explicit ZVMFAssetTrackTimeline(ZVMFAssetSource* source) : source_(source) {}
  virtual ~ZVMFAssetTrackTimeline() = default;

  void AddAssetTimeSample(std::unique_ptr<ZVMFAssetSample> record);
  void AddSegmentTime(double start, double end) { segments_.emplace_back(start, end - start); }

  // The key's records that pass the device filter, by time (ties in the order added).
  void GetFourCCSet(uint32_t key, std::vector<Pair>& pairs) const;
  // Only times within [first, last] whole seconds.
  void GetFourCCSet(uint32_t key, uint32_t first, uint32_t last, std::vector<Pair>& pairs) const;
  void GetTimedSet(uint32_t first, uint32_t last, std::vector<Pair>& pairs) const;

  uint32_t GetSampleCount(uint32_t key, uint32_t* count) const;
  // 0, or 2 for an index past the end or a record without buffer. The buffer is shared.
  uint32_t GetSample(uint32_t key, uint32_t index, ZVMFSample* sample);
  uint32_t GetSampleTimeRangeCount() const { return static_cast<uint32_t>(segments_.size()); }
  ZVMFTimeRange* GetSampleTimeRange(uint32_t index);
  // Drops every record; segment times and handed-out ranges stay.
  void ResetTimeline();

  // 0, or 2 when the stream did not take the whole JSON text (the text dump always goes to
  // standard output and gives 0).
  uint32_t ExportTimeline(FILE* stream, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, uint32_t key, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, uint32_t key, double start, double end, ZVMF_EXPORT_FILE_TYPE type);
  uint32_t ExportTimeline(FILE* stream, double start, double end, ZVMF_EXPORT_FILE_TYPE type);

  static const char* Type2String(uint32_t type);
  // The values of host-order data as the JSON export writes them.
  static void PrintfFormattedData(std::string& out, uint32_t type, uint32_t structSize, uint32_t count,
                                  const uint8_t* data, uint32_t available);
  // The JSON text of pairs already sorted by time.
  std::string printJsonTimeline(const std::vector<Pair>& pairs) const;

 private:
  bool passes(const ZVMFAssetSample* record) const;
  void sortedAll(std::vector<Pair>& pairs) const;
  void PrintZVMFInternal() const;

  ZVMFAssetSource* source_;
  std::vector<Pair> samples_;
  std::vector<std::unique_ptr<ZVMFAssetSample>> owned_;
  std::vector<Pair> cachedSet_;
  uint32_t cachedKey_ = 0;
  std::vector<std::pair<double, double>> segments_;
  std::vector<std::unique_ptr<ZVMFTimeRange>> ranges_;
};
