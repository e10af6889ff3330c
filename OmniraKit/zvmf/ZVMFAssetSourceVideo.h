// The telemetry of an MP4/MOV video through the MP4 reader: its telemetry track ('meta' handler,
// 'zvmd' samples) or its user-data payload, with payload times, duration and frame rate. Owns
// the reader handle and the payload buffer it reuses from read to read.
#pragma once

#include <cstdint>
#include <string>

#include "OmniraKit/zvmf/MP4Source.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFRational.h"

class ZVMFAssetSourceVideo {
 public:
  ZVMFAssetSourceVideo() = default;
  virtual ~ZVMFAssetSourceVideo();
  ZVMFAssetSourceVideo(const ZVMFAssetSourceVideo&) = delete;
  ZVMFAssetSourceVideo& operator=(const ZVMFAssetSourceVideo&) = delete;

  // 0, or 12 when the file has no telemetry track (no user-data atom).
  uint32_t Open(const std::string& path);
  uint32_t OpenUDTA(const std::string& path);
  void Close();

  float GetAssetDuration() const { return GetDuration(reader_); }
  uint32_t GetAssetDuration(ZVMFRational& duration) const;
  // The edit-list offset of the telemetry track in seconds (0 in user-data mode).
  double GetEditOffset() const;
  ZVMFRational GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count) const;
  double GetSampleRate(uint32_t key) const { return GetZVMFSampleRateOf(key, nullptr, nullptr); }
  double GetSampleRate(uint32_t key, double* first, double* last) const { return GetZVMFSampleRateOf(key, first, last); }
  const uint32_t* GetPayload(uint32_t index);
  uint32_t GetPayloadCount() const { return GetNumberPayloads(reader_); }
  uint32_t GetPayloadSize(uint32_t index) const { return ::GetPayloadSize(reader_, index); }
  uint32_t GetPayloadTime(uint32_t index, double* start, double* end) const;

 private:
  double GetZVMFSampleRateOf(uint32_t key, double* first, double* last) const;

  MP4Source* reader_ = nullptr;
  bool userData_ = false;
  uint32_t* buffer_ = nullptr;
};
