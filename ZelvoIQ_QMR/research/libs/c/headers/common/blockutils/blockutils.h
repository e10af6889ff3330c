#pragma once
// Shooting records shared by the image-quality blocks and their wrappers. Plain data.

#include <cstdint>

// The renderer's per-lens image-parameter record, passed by value to the wrappers.
struct vrqpreInputParams {
  uint32_t gain;
  uint32_t exposureTime;
  uint32_t centerX;
  uint32_t centerY;
  uint32_t reserved[12];
};
static_assert(sizeof(vrqpreInputParams) == 64);

namespace vrqpost {

// The short per-lens record of the post-stitch blocks: exposure time first, then gain.
struct inputParams {
  uint32_t exposureTime;
  uint32_t gain;
};

// Built from the renderer's record, whose first two words come in the other order.
inline inputParams fromVrqPreInputParams(const vrqpreInputParams& record) { return {record.exposureTime, record.gain}; }

}  // namespace vrqpost

namespace vrqpre {

// The first 16 bytes of the renderer's record.
struct inputParams {
  uint32_t gain;
  uint32_t exposureTime;
  uint32_t centerX;
  uint32_t centerY;
};

}  // namespace vrqpre

namespace blockutils {

// Gains of lens 0 and lens 1, then their exposure times.
struct ExpoGainParams {
  uint32_t gain0;
  uint32_t gain1;
  uint32_t exposureTime0;
  uint32_t exposureTime1;
};

// Half the exposure difference of two lenses: E brightens the darker image halfway (≥ 1024, 10
// fractional bits), Einv is its inverse.
struct DeltaEV {
  uint32_t E;
  uint32_t Einv;
};

// From the two brightness products gain × exposure time.
DeltaEV getDeltaEV(uint64_t productA, uint64_t productB);
// From lens 0's and lens 1's gains and exposure times.
DeltaEV getDeltaEV(const ExpoGainParams& params);

}  // namespace blockutils
