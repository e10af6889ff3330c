// The source of a telemetry timeline: detects the kind of input (video, JPEG photo, a caller's
// buffer), opens the matching payload source, parses payloads into its track's timeline for the
// selected keys, filters records by device and exports the timeline. One thread at a time; a
// global buffer must not change while the source reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OmniraKit/zvmf/ZVMFAssetSourceJPEGReader.h"
#include "OmniraKit/zvmf/ZVMFAssetSourceVideo.h"
#include "OmniraKit/zvmf/ZVMFAssetTrack.h"
#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFParser.h"
#include "OmniraKit/zvmf/ZVMFRational.h"
#include "OmniraKit/zvmf/ZVMFSample.h"
#include "OmniraKit/zvmf/ZVMFTimeRange.h"

class ZVMFAssetSource {
 public:
  ZVMFAssetSource();
  virtual ~ZVMFAssetSource();
  ZVMFAssetSource(const ZVMFAssetSource&) = delete;
  ZVMFAssetSource& operator=(const ZVMFAssetSource&) = delete;

  ZVMF_LIB_ERROR Open(const std::string& path);
  uint32_t GetFiletype();
  ZVMF_LIB_ERROR OpenZVMF(const std::string& path);
  ZVMF_LIB_ERROR OpenUDTA(const std::string& path);
  void Close();
  void GetTimeSegments();
  void SetZVMFGlobalBuffer(const void* bytes, uint32_t size, ZVMF_LIB_ERROR& status);
  void SetTrackType(const std::vector<std::string>& keys);
  void SetParseType(ZVMF_PARSE_TYPE type) { parseType_ = type; }
  void Parse(ZVMF_LIB_ERROR& status, ZVMF_PARSE_TYPE type, const std::vector<std::string>& keys,
             const ZVMFTimeRange* range);
  ZVMF_LIB_ERROR Read(const ZVMFTimeRange* range);
  ZVMF_LIB_ERROR ReadTracks(uint32_t key, double start, double end);
  ZVMF_LIB_ERROR ReadAllTracks();

  ZVMF_LIB_ERROR GetTrackDuration(double* start, double* end);
  ZVMF_LIB_ERROR GetTrackDuration(ZVMFRational& duration);
  float GetAssetDuration();
  ZVMFRational GetVideoFrameRateAndCount(ZVMF_LIB_ERROR& status, uint32_t& count);
  double GetSampleRate(uint32_t key);
  double GetSampleRate(uint32_t key, double* first, double* last);
  double CalculateSampleRate(uint32_t key, double* first, double* last);

  uint32_t GetPayloadCount();
  uint32_t CountPayloads() { return payloadCount_ = GetPayloadCount(); }
  uint32_t GetPayloadSize(uint32_t index);
  // Payload `index`, kept as the current payload; null when missing.
  const uint32_t* LoadPayload(uint32_t index);
  uint32_t GetPayloadTime(uint32_t index, double* start, double* end);
  // A fresh zeroed parser state in place of the old one.
  ZVMF_PARSER_STATE* ReplaceParserState();
  ZVMF_PARSER_STATE* ParserState() { return state_.get(); }

  uint32_t SetDeviceIds(const std::vector<std::string>& ids);
  uint32_t SetDeviceNames(const std::vector<std::string>& names);
  uint32_t SetDeviceID(uint32_t number) {
    deviceNumber_ = number;
    return 0;
  }
  bool PassesDeviceFilter(uint32_t id, const char* name) const;

  uint32_t GetSampleCount(const std::string& keyName, uint32_t* count);
  uint32_t GetSample(const std::string& keyName, uint32_t index, ZVMFSample* sample);
  uint32_t GetNextSample(const std::string& keyName, ZVMFSample* sample);
  ZVMFTimeRange* GetNextTimeRange(ZVMF_LIB_ERROR& status);

  // Standard output for exactly "stdout" or "-", else the file, replaced.
  ZVMF_LIB_ERROR ExportTimeline(const std::string& path, ZVMF_EXPORT_FILE_TYPE type);
  ZVMF_LIB_ERROR ExportTimeline(const std::string& path, const std::string& key, ZVMF_EXPORT_FILE_TYPE type);
  ZVMF_LIB_ERROR ExportTimeline(const std::string& path, const std::string& key, double start, double end,
                                ZVMF_EXPORT_FILE_TYPE type);
  ZVMF_LIB_ERROR ExportTimeline(const std::string& path, double start, double end, ZVMF_EXPORT_FILE_TYPE type);
  // Each key in turn into the same file, later keys appended. 2 when no key's output could be
  // opened, or when one that was opened could not be written whole.
  ZVMF_LIB_ERROR ExportTimeline(const std::string& path, const std::vector<std::string>& keys,
                                ZVMF_EXPORT_FILE_TYPE type);

  uint32_t FileType() const { return fileType_; }
  ZVMFAssetTrack* Track() { return track_.get(); }

  // Four characters, first lowest (keys) or first highest (device IDs); missing ones are spaces.
  static uint32_t PackKey(const std::string& name);
  static uint32_t PackDeviceId(const std::string& name);

 private:
  // Opens the output (standard output for "stdout" and "-"), runs the export into it and closes it;
  // ZVMF_LIB_UNREADABLE when it cannot be opened or not all was written. `opened` tells the two apart.
  template <class Export>
  ZVMF_LIB_ERROR exportTo(const std::string& path, const char* mode, Export&& run, bool* opened = nullptr);
  void releaseState();

  std::unique_ptr<ZVMFAssetTrack> track_;
  std::unique_ptr<ZVMF_PARSER_STATE> state_;
  const uint32_t* payload_ = nullptr;
  uint32_t payloadCount_ = 0;
  std::vector<uint32_t> deviceIds_;
  std::vector<std::string> deviceNames_;
  uint32_t fileType_ = ZVMF_FILE_UNKNOWN;
  std::unique_ptr<ZVMFAssetSourceJPEGReader> image_;
  std::unique_ptr<ZVMFAssetSourceVideo> video_;
  bool hasGlobalBuffer_ = false;
  const uint32_t* globalBuffer_ = nullptr;
  uint32_t globalBufferSize_ = 0;
  std::string path_;
  uint32_t deviceNumber_ = 1;
  std::vector<std::pair<std::string, uint32_t>> trackTypes_;
  uint32_t sharedCounter_ = 0;
  uint32_t timeRangeCounter_ = 0;
  ZVMF_PARSE_TYPE parseType_ = 0;
};
