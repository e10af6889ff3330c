/*
 * Picks the buffer size, count and projection of the live 360 source from the lens calibration and
 * builds the matching calibration provider.
 */
#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProvider.h"

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"

namespace {
constexpr uint64_t kLivePreviewGeoCalMode = 8;
}

ZVSphericalLTPAssetProvider::ZVSphericalLTPAssetProvider(std::shared_ptr<const ZVMGeoCalibration> calibration)
    : ZVLiveAssetProvider({736, 720}, 2) {
  geoCalibration_ = std::move(calibration);
  if (!geoCalibration_) return;
  if (static_cast<int32_t>(geoCalibration_->version) == 2) {
    setAssetSize({1408, 704});
    setBufferCount(1);
    setAssetProjection(kZVAssetProjectionFisheyeSideBySide);
  }
  // Comes after the version branch because it takes assetSize(), which that branch may have
  // changed.
  geoCalProvider_ =
      ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(geoCalibration_, assetSize(), kLivePreviewGeoCalMode);
}
