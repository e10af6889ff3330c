#pragma once
// The source projection numbers every frame source answers with `assetProjection`: what a frame
// of the media holds. The numbers are stored and exchanged, so they never change.

#include <cstdint>

enum ZVAssetProjection : int64_t {
  kZVAssetProjectionUnknown = 0,          // nothing recorded yet
  kZVAssetProjectionFrontBack = 1,        // two lenses in two separate inputs
  kZVAssetProjectionDualFisheyeTrack = 2, // one movie, one fisheye track per lens
  kZVAssetProjectionFisheyeSideBySide = 3,
  kZVAssetProjectionEquirectangular = 4,
  kZVAssetProjectionStitched3x2 = 5,
  kZVAssetProjectionEAC = 6,              // cube faces in two tracks
  kZVAssetProjectionEACOverlap = 7,       // cube faces with overlap in two tracks
  kZVAssetProjectionCountedStitched = 8,
  kZVAssetProjectionNotSpherical = 9,     // flat media
};
