// The walk over the items of the payload a track has loaded: for each item it records the
// stream's description (type, sizes, device, the stream's "TSMP", "STMP", "SCAL" and "TYPE") and
// hands the item to the sample splitter, which adds its records to the track's timeline. Also the
// estimate of a key's sample rate over all payloads of the source. One thread at a time.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFLibTypes.h"
#include "OmniraKit/zvmf/ZVMFParser.h"
#include "OmniraKit/zvmf/ZVMFSample.h"

class ZVMFAssetSource;
class ZVMFAssetTrack;

class ZVMFAssetTrackSegment {
 public:
  // `key` 0 walks every key.
  ZVMFAssetTrackSegment(ZVMFAssetSource* source, uint32_t key);
  virtual ~ZVMFAssetTrackSegment() = default;

  ZVMF_LIB_ERROR GetSamples(ZVMFAssetTrack* track);
  ZVMF_LIB_ERROR GetAllSamples(ZVMFAssetTrack* track);
  // `start` and `end` are handed to the splitter; they do not limit the walk. 0, or 14 when the
  // payload held no item.
  ZVMF_LIB_ERROR GetSamples(ZVMFAssetTrack* track, uint32_t key, double start, double end);

  // Samples per second of `key` over `payloads` payloads; `last` holds the asset duration on
  // entry. Both times are written only when both are given and a payload after the first holds
  // the key.
  double GetSampleRate(uint32_t key, uint32_t payloads, double* first, double* last);

  // The current item's description, read and updated by the splitter.
  ZVMFAssetTrack* track = nullptr;
  uint32_t key = 0;
  uint32_t type = 0;
  uint32_t typeSize = 0;
  uint32_t structSize = 0;
  uint32_t repeat = 0;
  uint32_t payloadSampleCount = 0;
  uint32_t elements = 0;
  uint32_t TSMP = 0;
  uint32_t nestLevel = 0;
  uint32_t scale = 1;
  uint32_t deviceID = 0;
  char deviceName[32] = {};
  char complexType[ZVMF_COMPLEX_TYPE_SIZE] = {};
  uint64_t STMP = 0;
  double time = 0;
  double rate = 1.0;

 private:
  void clearItem();
  void recordItem(const ZVMF_PARSER_STATE* state);

  ZVMFAssetSource* source_;
  uint32_t requestedKey_;
};
