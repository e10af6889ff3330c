/*
 * Classifies a projection number as stitched or not; EAC with overlap takes the default branch and
 * counts as unstitched, unlike plain EAC.
 */
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"

#include "OmniraKit/AssetProviders/ZVAssetProjection.h"

bool ZVSphericalAssetProviderProtocol::projectionIsStitched(int64_t projection) {
  switch (projection) {
    case kZVAssetProjectionEquirectangular:
    case kZVAssetProjectionStitched3x2:
    case kZVAssetProjectionEAC:
    case kZVAssetProjectionCountedStitched:
    case kZVAssetProjectionNotSpherical:
      return true;
    default:
      return false;
  }
}
