#pragma once
// The frame source of a 360° still: one stitched image, or a front and a back fisheye image with
// the lens calibration, each decoded or as the file's undecoded bytes, optionally with a director
// track. Set-up measures the image, gathers the inputs in buffer order (front, then back) and
// builds the calibration provider; the renderer utilities make one frame's pixel buffers of them.
//
// The front/back initialisers keep the image passed as the front one as backImage() and the one
// passed as the back one as frontImage(), as the 360 movie source does with its files. Decoded
// inputs are copied on the way in. Set-up completes on the caller's thread before it returns. A
// plain object, used from one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "platform/foundation/Bytes.h"
#include "platform/image/BitmapImage.h"

inline constexpr std::string_view kZVSphericalPhotoAssetProviderErrorDomain = "ZVSphericalPhotoAssetProvider";

class ZVSphericalPhotoAssetProvider : public ZVSphericalAssetProviderProtocol {
 public:
  using Image = std::shared_ptr<platform::image::BitmapImage>;
  using DataProvider = std::shared_ptr<const platform::Bytes>;
  using Provider = std::shared_ptr<ZVSphericalPhotoAssetProvider>;
  using Calibration = std::shared_ptr<const ZVMGeoCalibration>;

  static constexpr int64_t kCalibrationFailed = 1;

  ZVSphericalPhotoAssetProvider() = default;

  static Provider initWithCGImage(const Image& image);
  static Provider initWithCGImage(const Image& image, int64_t assetProjection);
  static Provider initWithCGImage(const Image& image, std::filesystem::path directorTrackURL);
  static Provider initWithFrontImage(const Image& front, const Image& back, Calibration geoCalibration);
  static Provider initWithFrontImage(const Image& front, const Image& back, Calibration geoCalibration,
                                     std::filesystem::path directorTrackURL);
  static Provider initWithCGDataProvider(DataProvider data);
  static Provider initWithCGDataProvider(DataProvider data, int64_t assetProjection);
  static Provider initWithCGDataProvider(DataProvider data, std::filesystem::path directorTrackURL);
  static Provider initWithFrontImageDataProvider(DataProvider front, DataProvider back, Calibration geoCalibration);
  static Provider initWithFrontImageDataProvider(DataProvider front, DataProvider back, Calibration geoCalibration,
                                                 std::filesystem::path directorTrackURL);

  // The pixel size the image bytes declare; zero for bytes that are no image this system reads.
  static platform::Size sizeOfCGDataProvider(const DataProvider& data);

  // The provider protocol.
  void setupAssets(SetupCompletion completion) override;
  void setupMotionMap() override;
  bool assetIsStitched() const override { return projectionIsStitched(assetProjection_); }
  // Before set-up 1 for a stitched input, else 2; after set-up the inputs gathered.
  int numberOfBuffers() const override;
  platform::Size defaultExportSize() const override;
  std::optional<std::filesystem::path> directorTrackURL() const override { return directorTrackURL_; }
  std::shared_ptr<MotionMap> motionMap() const override { return motionMap_; }
  platform::Size assetSize() const override { return assetSize_; }
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider() const override { return geoCalProvider_; }
  Calibration geoCalibration() const override { return geoCalibration_; }
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider() const override { return frameMetadataProvider_; }
  int64_t assetProjection() const override { return assetProjection_; }
  void setAssetProjection(int64_t projection) { assetProjection_ = projection; }
  platform::ErrorPtr providerError() const override { return providerError_; }
  // A client may set the stabilization readers and paths; the provider never fills them.
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser() const override { return stabilizationParser_; }
  void setStabilizationParser(std::shared_ptr<ZVERSStabilizationParser> p) { stabilizationParser_ = std::move(p); }
  std::optional<std::string> stabilizationFilePath() const override { return stabilizationFilePath_; }
  void setStabilizationFilePath(std::optional<std::string> path) { stabilizationFilePath_ = std::move(path); }
  std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser() const override {
    return oldStabilizationParser_;
  }
  void setOldStabilizationParser(std::shared_ptr<ZVOldSphericalStabilizationParser> p) {
    oldStabilizationParser_ = std::move(p);
  }
  std::optional<std::string> etaSecondStabilizationFilePath() const override { return etaSecondStabilizationFilePath_; }
  void setEtaSecondStabilizationFilePath(std::optional<std::string> path) {
    etaSecondStabilizationFilePath_ = std::move(path);
  }

  // The telemetry of a photo, read from a file of its own.
  void getDataFromZVMFFilePath(const std::string& path);
  void setupCGImagesAssets(const SetupCompletion& completion);
  void setupCGDataProviderAssets(const SetupCompletion& completion);

  const Image& stitchedImage() const { return stitchedImage_; }
  const Image& frontImage() const { return frontImage_; }
  const Image& backImage() const { return backImage_; }
  const DataProvider& stitchedImageDataProvider() const { return stitchedImageDataProvider_; }
  const DataProvider& frontImageDataProvider() const { return frontImageDataProvider_; }
  const DataProvider& backImageDataProvider() const { return backImageDataProvider_; }
  const std::vector<Image>& cgImages() const { return cgImages_; }
  const std::vector<DataProvider>& cgDataProviders() const { return cgDataProviders_; }
  bool usingDataProviders() const { return usingDataProviders_; }
  bool setupCompleted() const { return setupCompleted_; }

 private:
  static Image copyOf(const Image& image);

  std::optional<std::filesystem::path> directorTrackURL_;
  platform::Size assetSize_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider_;
  int64_t assetProjection_ = 0;
  std::shared_ptr<MotionMap> motionMap_;
  Image stitchedImage_, frontImage_, backImage_;
  DataProvider stitchedImageDataProvider_, frontImageDataProvider_, backImageDataProvider_;
  Calibration geoCalibration_;
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser_;
  std::optional<std::string> stabilizationFilePath_;
  std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser_;
  std::optional<std::string> etaSecondStabilizationFilePath_;
  std::vector<Image> cgImages_;
  std::vector<DataProvider> cgDataProviders_;
  bool usingDataProviders_ = false;
  bool setupCompleted_ = false;
  platform::ErrorPtr providerError_;
};
