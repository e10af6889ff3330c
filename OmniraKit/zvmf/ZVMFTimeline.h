// The facade through which the rest of the system reads telemetry: open a video, photo or buffer,
// parse it for some keys, then ask for samples by key and index, the time segments, the video's
// frame rate, or an export. A sample handed out stays valid until the next sample request or the
// facade's end; "no such sample" is a null sample with status 0. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/ZVMFAssetSource.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFRational.h"
#include "OmniraKit/zvmf/ZVMFSample.h"
#include "OmniraKit/zvmf/ZVMFTimeRange.h"

class ZVMFTimeline {
 public:
  ZVMFTimeline() : source_(std::make_unique<ZVMFAssetSource>()) {}
  virtual ~ZVMFTimeline();
  ZVMFTimeline(const ZVMFTimeline&) = delete;
  ZVMFTimeline& operator=(const ZVMFTimeline&) = delete;

  void OpenURI(const std::string& path, ZVMF_LIB_ERROR& status);
  void SetZVMFGlobalBuffer(const void* bytes, uint32_t size, ZVMF_LIB_ERROR& status);
  ZVMFRational GetTrackDuration(ZVMF_LIB_ERROR& status);
  ZVMFRational GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count);
  void SetDeviceIds(const std::vector<std::string>& ids, ZVMF_LIB_ERROR& status);
  void SetDeviceNames(const std::vector<std::string>& names, ZVMF_LIB_ERROR& status);
  ZVMFTimeRange* GetNextTimeRange(ZVMF_LIB_ERROR& status);
  void Parse(ZVMF_LIB_ERROR& status, ZVMF_PARSE_TYPE type, const std::vector<std::string>& keys,
             const ZVMFTimeRange* range);
  const ZVMFSample* GetNextSample(const std::string& key, ZVMF_LIB_ERROR& status);
  const ZVMFSample* GetSample(const std::string& key, uint32_t index, ZVMF_LIB_ERROR& status);
  ZVMF_LIB_ERROR GetSampleCount(const std::string& key, uint32_t* count);
  void AddSampleToTimeline(const ZVMFSample* sample, const ZVMFTimeRange* range, ZVMF_LIB_ERROR& status);
  // A null path is standard output; the keys and range are not used.
  void ExportTimeline(ZVMF_LIB_ERROR& status, ZVMF_EXPORT_FILE_TYPE type, const char* path,
                      const std::vector<std::string>& keys, const ZVMFTimeRange* range);

  // The text of sample 0 of `key` (up to its first zero byte), empty without one.
  static std::string SampleText(const ZVMFSample* sample);

 private:
  template <class Fetch>
  const ZVMFSample* fetch(ZVMF_LIB_ERROR& status, Fetch&& run);

  std::unique_ptr<ZVMFAssetSource> source_;
  std::unique_ptr<ZVMFSample> current_;
};
