#pragma once
// The 360 live source: a client makes it with the camera's lens calibration and feeds it the
// decoded frames of the live stream, which updateSampleBuffers() hands to the 360 player view on
// the caller's thread. Two 736 × 720 buffers per frame, one per lens; with a version 2 calibration
// one 1408 × 704 buffer holding both lenses side by side (projection 3).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "OmniraKit/AssetProviders/Live/ZVLiveAssetProvider.h"
#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProviderDelegate.h"

class ZVSphericalLTPAssetProvider : public ZVLiveAssetProvider<ZVSphericalLTPAssetProviderDelegate> {
 public:
  // The calibration provider is made with mode 8 for the size above; a calibration it refuses
  // leaves none.
  explicit ZVSphericalLTPAssetProvider(std::shared_ptr<const ZVMGeoCalibration> calibration);
  static std::shared_ptr<ZVSphericalLTPAssetProvider> initWithGeoCalibration(
      std::shared_ptr<const ZVMGeoCalibration> calibration) {
    return std::make_shared<ZVSphericalLTPAssetProvider>(std::move(calibration));
  }

  void setDirectorTrackURL(std::optional<std::filesystem::path> url) { directorTrackURL_ = std::move(url); }
  void setMotionMap(std::shared_ptr<MotionMap> map) { motionMap_ = std::move(map); }
  void setGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> provider) {
    geoCalProvider_ = std::move(provider);
  }
  void setGeoCalibration(std::shared_ptr<const ZVMGeoCalibration> calibration) {
    geoCalibration_ = std::move(calibration);
  }
  void setStabilizationParser(std::shared_ptr<ZVERSStabilizationParser> parser) {
    stabilizationParser_ = std::move(parser);
  }
  void setStabilizationFilePath(std::optional<std::string> path) { stabilizationFilePath_ = std::move(path); }
  void setOldStabilizationParser(std::shared_ptr<ZVOldSphericalStabilizationParser> parser) {
    oldStabilizationParser_ = std::move(parser);
  }
  void setEtaSecondStabilizationFilePath(std::optional<std::string> path) {
    etaSecondStabilizationFilePath_ = std::move(path);
  }
};
