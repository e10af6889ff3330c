/*
 * Derives quality levels from the media's size and projection, with the top level as the answer
 * when there is no provider to ask.
 */
#include "OmniraKit/Players/ZVPlayerQualityLevels.h"

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

uint64_t ZVPlayerQualityLevels::highestAvailable(const ZVSphericalAssetProviderProtocol* provider) {
  if (!provider) return kHighest;
  const platform::Size size = provider->assetSize();
  // Only a size with both sides 0 counts as unknown.
  if (size.width == 0 && size.height == 0) return kHighest;
  return ZVSphericalUtilities::highestQualityLevelAvailableForInput(size, provider->assetProjection());
}

uint64_t ZVPlayerQualityLevels::defaultLevel(const ZVSphericalAssetProviderProtocol* provider, bool isMovie) {
  if (!provider) return kHighest;
  const uint64_t highest =
      ZVSphericalUtilities::highestQualityLevelAvailableForInput(provider->assetSize(), provider->assetProjection());
  // A highest level of 0 or 1 is returned as it is; a highest of 5 becomes 2 at support level 2,
  // else 0.
  if (isMovie && highest >= 2 && !provider->assetIsStitched())
    return ZVSphericalUtilities::checkSupportLevelForDevice() == 2 ? 2 : 0;
  return highest;
}
