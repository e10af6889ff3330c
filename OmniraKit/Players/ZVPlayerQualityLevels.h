#pragma once
// The playback quality levels (0 to 6, 6 the highest) a 360° player view offers for its media:
// the highest the media allows, and the level it plays at when the client chose none. Pure
// functions of the provider; any thread.

#include <cstdint>

#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"

class ZVPlayerQualityLevels {
 public:
  static constexpr uint64_t kHighest = 6;

  // The highest level for the media's size and projection; 6 without a provider or a size.
  static uint64_t highestAvailable(const ZVSphericalAssetProviderProtocol* provider);
  // The highest level, except that an unstitched movie plays at a middle level (2, or 0 on a
  // device of a lower support level): stitching every frame at the top levels costs too much.
  static uint64_t defaultLevel(const ZVSphericalAssetProviderProtocol* provider, bool isMovie);
};
