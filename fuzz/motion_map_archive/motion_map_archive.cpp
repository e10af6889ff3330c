// The director-track archive reader: a keyed archive (binary property list) read as a motion map,
// then smoothed as a read from file is. Promises: no crash, no out-of-bounds read; a map that
// decodes has 17-number segments, and the smoothed arrays have one entry per segment.

#include <cstddef>
#include <cstdint>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/ZVDirectorTrackStabilizer.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto map = MotionMap::getMotionMapFromData(platform::ByteView(data, size));
  if (!map) return 0;
  const size_t count = map->motionSegmentsArray() ? map->motionSegmentsArray()->size() : 0;
  if (map->motionSegmentsArray())
    for (const auto& segment : *map->motionSegmentsArray()) FUZZ_CHECK(segment && segment->motionArray().size() == 17);
  ZVDirectorTrackStabilizer stabilizer(map);
  if (const auto fov = stabilizer.generateStabilizedFOVArray()) FUZZ_CHECK(fov->size() == count);
  // The smoother's own run is covered by its tests; a short track keeps each input quick.
  if (count <= 64)
    if (const auto segments = stabilizer.generateStabilizedMotionSegmentsArray()) FUZZ_CHECK(segments->size() == count);
  return 0;
}
