#pragma once
// Turns a camera's geometry calibration into the two lens records per lens that the renderer
// copies into its fisheye shaders' buffers: version 1 records fitted to the recording mode of the
// asset (crop and scale per mode), or version 2 records. A calibration that can't be turned into
// sound records gives no provider. A plain object: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "ZelvoMetadata/Calibration/ZVMGeoCalibration.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

inline constexpr std::string_view kZVSphericalGeometryCalibrationProviderErrorDomain =
    "ZVSphericalGeometryCalibrationProvider";
inline constexpr int64_t kZVSphericalGeometryCalibrationProviderInvalidGeoCal = 100;

class ZVSphericalGeometryCalibrationProvider {
 public:
  // Recording modes 0 to 10 have a row of scales and shifts; 11 picks one of 0 to 3 by the asset
  // width (5 below 400 pixels), 12 is the single full-size mode (0 when the width is 2880).
  static constexpr uint64_t kModeByAssetWidth = 11;
  static constexpr uint64_t kModeFullSize = 12;

  // None when the calibration is missing or can't give sound records: an unknown mode; for
  // version 2 a lens without exactly five coefficients; for version 1 a lens with fewer than four
  // coefficients or a zero focal coefficient, a width that matches no mode, or mode 11 with fewer
  // than seven encoded widths.
  static std::shared_ptr<ZVSphericalGeometryCalibrationProvider> initWithGeoCalibration(
      std::shared_ptr<const ZVMGeoCalibration> calibration, platform::Size assetSize, uint64_t geoCalMode);
  // The built-in version 2 calibration, for media that carries none: 4056 × 3040.
  static std::shared_ptr<ZVSphericalGeometryCalibrationProvider> initWithDummyData();

  // scaleX, scaleY, shiftX, shiftY of a recording mode 0 to 10; empty for any other mode. Also
  // writes the normalisation lengths into both version 1 records.
  std::vector<double> getScalesAndShiftForMode(uint64_t mode);

  // The steps of creation; each returns null on success or the invalid-calibration error.
  platform::ErrorPtr parseGeoCalibrationForMode(uint64_t mode);
  platform::ErrorPtr parseGeoCalibrationV2();
  platform::ErrorPtr processGeoCalV2LensParameters(const ZVMLensParameters& lens);
  platform::ErrorPtr convertGeoCalV2ToV1Lens(const ZVMLensParameters& lens, double scaleX, double scaleY, double shiftX,
                                             double shiftY);
  void processDummyGeocalV2();

  // The calibration object's fields, one line each, for a debug log.
  std::vector<std::string> descriptionLines() const;
  // Writes descriptionLines() to standard error.
  void description() const;

  const std::shared_ptr<const ZVMGeoCalibration>& geoCalibration() const { return geoCalibration_; }
  int32_t version() const { return version_; }
  void setVersion(int32_t version) { version_ = version; }
  platform::Size assetSize() const { return assetSize_; }
  void setAssetSize(platform::Size size) { assetSize_ = size; }
  LensCalibrationV1 frontCalibration() const { return frontCalibration_; }
  void setFrontCalibration(const LensCalibrationV1& record) { frontCalibration_ = record; }
  LensCalibrationV1 backCalibration() const { return backCalibration_; }
  void setBackCalibration(const LensCalibrationV1& record) { backCalibration_ = record; }
  LensCalibrationV2 frontV2Calibration() const { return frontV2Calibration_; }
  void setFrontV2Calibration(const LensCalibrationV2& record) { frontV2Calibration_ = record; }
  LensCalibrationV2 backV2Calibration() const { return backV2Calibration_; }
  void setBackV2Calibration(const LensCalibrationV2& record) { backV2Calibration_ = record; }

 private:
  std::shared_ptr<const ZVMGeoCalibration> geoCalibration_;
  int32_t version_ = 0;
  platform::Size assetSize_;
  LensCalibrationV1 frontCalibration_;
  LensCalibrationV1 backCalibration_;
  LensCalibrationV2 frontV2Calibration_;
  LensCalibrationV2 backV2Calibration_;
};
