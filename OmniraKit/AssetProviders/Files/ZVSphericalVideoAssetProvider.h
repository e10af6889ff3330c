#pragma once
// The frame source of a 360° movie, from one of four inputs: a stitched file (equirectangular or
// EAC; a flat movie is refused), a single file with both lenses (the camera's low-resolution proxy,
// ".lrv", or a dual-track fisheye movie, both with the lens calibration), or a front and a back
// file. Optionally a director track, telemetry, stabilization, warp and nadir files and a clip
// range. setupAssets() opens the input, finds its projection, size, frame rate and buffers per
// frame, builds the calibration and telemetry providers and the compositions of the effective
// clip range, from which players and exporters read frames.
//
// The front/back initialisers keep the URL passed as the front one as backURL() and the one passed
// as the back one as frontURL(); everything after works on the properties.
//
// A plain object, used from one thread at a time. Set-up completes on the caller's thread, except
// for a network single file, whose set-up and completion run on the asset loader's queue.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/Detection/ZVMFAssetType.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "platform/foundation/Value.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/TimeRange.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URL.h"

class ZVNadirSerializer;
class ZVWarpSerializer;

inline constexpr std::string_view kZVSphericalVideoAssetProviderErrorDomain = "ZVSphericalVideoAssetProvider";

class ZVSphericalVideoAssetProvider : public ZVSphericalAssetProviderProtocol,
                                      public std::enable_shared_from_this<ZVSphericalVideoAssetProvider> {
 public:
  using Path = std::filesystem::path;
  using Provider = std::shared_ptr<ZVSphericalVideoAssetProvider>;
  using Calibration = std::shared_ptr<const ZVMGeoCalibration>;
  using TimeRange = platform::media::TimeRange;

  // Set-up errors; their messages are the localized descriptions.
  enum ErrorCode : int64_t {
    kNoFrontVideoTrack = 1,
    kNoSingleVideoTrack = 2,
    kSingleFileTrackCount = 3,
    kFrontBackCalibration = 4,
    kSingleFileCalibration = 5,
    kStitchedNoTracks = 6,
    kStitchedCalibration = 7,
    kNotSpherical = 14,
    kCalibrationTrackCount = 15,
    kDualTrackAspectRatio = 17,
    kZeroAssetSize = 18,
    kInvalidFrontBackSetup = 100,
    kInvalidSetup = 101,
    // An EAC movie whose second video track is missing.
    kNoBottomVideoTrack = 102,
  };

  // The plain initialiser: nothing set, for copies.
  ZVSphericalVideoAssetProvider();

  // The whole movie: from zero, without end.
  static TimeRange fullClipTimeRange();

  // Stitched files (calibration mode 11, projection 0 until set-up).
  static Provider initWithURL(const platform::URL& url, std::optional<Path> directorTrackURL, TimeRange clipTimeRange);
  static Provider initWithURL(const platform::URL& url);
  static Provider initWithURL(const platform::URL& url, TimeRange clipTimeRange);
  static Provider initWithURL(const platform::URL& url, std::optional<Path> directorTrackURL);

  // The camera's low-resolution proxy, or any single file with both lenses read as one; none
  // without a calibration. Mode 12 unless given.
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, std::optional<std::string> zvmfFilePath,
                                 uint64_t mode, std::optional<std::string> stabilizationFilePath,
                                 std::optional<Path> directorTrackURL, TimeRange clipTimeRange);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, TimeRange clipTimeRange);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, Path directorTrackURL);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, uint64_t mode);
  static Provider initWithLRVURLStabilizationFilePath(const platform::URL& url, Calibration geoCalibration, uint64_t mode,
                                                      std::string stabilizationFilePath);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, uint64_t mode,
                                 TimeRange clipTimeRange);
  static Provider initWithLRVURL(const platform::URL& url, Calibration geoCalibration, uint64_t mode,
                                 Path directorTrackURL);
  static Provider initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                             std::string zvmfFilePath, uint64_t mode);
  static Provider initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                             std::string zvmfFilePath, uint64_t mode, TimeRange clipTimeRange);
  static Provider initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                             std::string zvmfFilePath, uint64_t mode, Path directorTrackURL);

  // A movie with one fisheye track per lens; none without a calibration. Mode 0.
  static Provider initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                              std::optional<Path> directorTrackURL, TimeRange clipTimeRange);
  static Provider initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration);
  static Provider initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                              TimeRange clipTimeRange);
  static Provider initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                              Path directorTrackURL);

  // A front and a back file (swapped, see above); none without a calibration. Mode 11,
  // projection 1.
  static Provider initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                   std::optional<std::string> stabilizationFilePath, Calibration geoCalibration,
                                   TimeRange clipTimeRange, std::optional<Path> directorTrackURL,
                                   std::optional<std::string> etaOnlySecondStabilizationFilePath);
  static Provider initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                   std::optional<std::string> stabilizationFilePath, Calibration geoCalibration);
  static Provider initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                   std::optional<std::string> stabilizationFilePath, Calibration geoCalibration,
                                   TimeRange clipTimeRange);
  static Provider initWithFrontURL(const platform::URL& front, const platform::URL& back, Calibration geoCalibration,
                                   Path directorTrackURL);
  static Provider initWithFrontURLEtaOnlySecondStabilizationFilePath(
      const platform::URL& front, const platform::URL& back, std::optional<std::string> stabilizationFilePath,
      Calibration geoCalibration, std::string etaOnlySecondStabilizationFilePath);
  static Provider initWithFrontURLEtaOnlySecondStabilizationFilePath(
      const platform::URL& front, const platform::URL& back, std::optional<std::string> stabilizationFilePath,
      Calibration geoCalibration, TimeRange clipTimeRange, std::string etaOnlySecondStabilizationFilePath);
  // Deprecated: logs so, and drops the stabilization path.
  static Provider initWithFrontURLStabilizationFilePathDirectorTrackURL(const platform::URL& front,
                                                                       const platform::URL& back,
                                                                       std::optional<std::string> stabilizationFilePath,
                                                                       Calibration geoCalibration, Path directorTrackURL);

  // The provider protocol.
  void setupAssets(SetupCompletion completion) override;
  void setupMotionMap() override;
  bool assetIsStitched() const override;
  int numberOfBuffers() const override;
  platform::Size defaultExportSize() const override;
  std::optional<Path> directorTrackURL() const override { return directorTrackURL_; }
  void setDirectorTrackURL(std::optional<Path> url) { directorTrackURL_ = std::move(url); }
  std::shared_ptr<MotionMap> motionMap() const override { return motionMap_; }
  void setMotionMap(std::shared_ptr<MotionMap> map) { motionMap_ = std::move(map); }
  platform::Size assetSize() const override { return assetSize_; }
  void setAssetSize(platform::Size size) { assetSize_ = size; }
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider() const override { return geoCalProvider_; }
  void setGeoCalProvider(std::shared_ptr<ZVSphericalGeometryCalibrationProvider> p) { geoCalProvider_ = std::move(p); }
  Calibration geoCalibration() const override { return geoCalibration_; }
  void setGeoCalibration(Calibration calibration) { geoCalibration_ = std::move(calibration); }
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider() const override { return frameMetadataProvider_; }
  void setFrameMetadataProvider(std::shared_ptr<ZVZVMFFrameMetadata> p) { frameMetadataProvider_ = std::move(p); }
  int64_t assetProjection() const override { return assetProjection_; }
  void setAssetProjection(int64_t projection) { assetProjection_ = projection; }
  platform::ErrorPtr providerError() const override { return providerError_; }
  void setProviderError(platform::ErrorPtr error) { providerError_ = std::move(error); }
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

  // Before set-up worked out from the input (a network single file is not opened) and kept.
  float frameRate();
  void setFrameRate(float rate) { frameRate_ = rate; }

  const std::optional<std::string>& zvmfFilePath() const { return zvmfFilePath_; }
  // Only stores.
  void setZvmfFilePath(std::optional<std::string> path) { zvmfFilePath_ = std::move(path); }
  // A new path also opens the telemetry provider on it once set-up has completed.
  void setZVMFFilePath(std::optional<std::string> path);
  const std::optional<std::string>& warpFilePath() const { return warpFilePath_; }
  // Always opens a new warp reader on the path.
  void setWarpFilePath(std::optional<std::string> path);
  std::shared_ptr<ZVWarpSerializer> warpSerializer() const { return warpSerializer_; }
  const std::optional<std::string>& nadirFilePath() const { return nadirFilePath_; }
  // A path other than the stored one opens a new nadir reader on it.
  void setNadirFilePath(std::optional<std::string> path);
  std::shared_ptr<ZVNadirSerializer> nadirSerializer() const { return nadirSerializer_; }

  const std::optional<platform::URL>& stitchedURL() const { return stitchedURL_; }
  const std::optional<platform::URL>& singleURL() const { return singleURL_; }
  const std::optional<platform::URL>& frontURL() const { return frontURL_; }
  const std::optional<platform::URL>& backURL() const { return backURL_; }
  std::optional<int> numberOfPixelBuffers() const { return numberOfPixelBuffers_; }
  void setNumberOfPixelBuffers(std::optional<int> count) { numberOfPixelBuffers_ = count; }

  using AssetPtr = std::shared_ptr<platform::media::URLAsset>;
  using CompositionPtr = std::shared_ptr<platform::media::MutableComposition>;
  using CompositionTrackPtr = std::shared_ptr<platform::media::MutableCompositionTrack>;
  const AssetPtr& stitchedAsset() const { return stitchedAsset_; }
  const AssetPtr& singleAsset() const { return singleAsset_; }
  const AssetPtr& lrvAsset() const { return singleAsset_; }
  const AssetPtr& frontAsset() const { return frontAsset_; }
  const AssetPtr& backAsset() const { return backAsset_; }
  const CompositionPtr& stitchedVideo() const { return stitchedVideo_; }
  const CompositionPtr& frontVideo() const { return frontVideo_; }
  const CompositionPtr& backVideo() const { return backVideo_; }
  const CompositionPtr& topVideo() const { return topVideo_; }
  const CompositionPtr& bottomVideo() const { return bottomVideo_; }
  // For providers whose compositions are made elsewhere (copies, tests).
  void setStitchedVideo(CompositionPtr video) { stitchedVideo_ = std::move(video); }
  void setFrontVideo(CompositionPtr video) { frontVideo_ = std::move(video); }
  void setBackVideo(CompositionPtr video) { backVideo_ = std::move(video); }
  void setTopVideo(CompositionPtr video) { topVideo_ = std::move(video); }
  void setBottomVideo(CompositionPtr video) { bottomVideo_ = std::move(video); }
  const CompositionTrackPtr& topVideoTrack() const { return topVideoTrack_; }
  const CompositionTrackPtr& topAudioTrack() const { return topAudioTrack_; }
  const CompositionTrackPtr& bottomVideoTrack() const { return bottomVideoTrack_; }
  const CompositionTrackPtr& frontSingleVideoTrack() const { return frontSingleVideoTrack_; }
  const CompositionTrackPtr& frontSingleAudioTrack() const { return frontSingleAudioTrack_; }
  const CompositionTrackPtr& backSingleVideoTrack() const { return backSingleVideoTrack_; }
  const CompositionTrackPtr& frontVideoTrack() const { return frontVideoTrack_; }

  const TimeRange& initClipTimeRange() const { return initClipTimeRange_; }
  const TimeRange& clipTimeRange() const { return clipTimeRange_; }
  platform::media::Time telemetryOffset() const { return telemetryOffset_; }
  platform::media::Time maxDuration() const { return maxDuration_; }
  void setMaxDuration(platform::media::Time duration) { maxDuration_ = duration; }
  bool setupCompleted() const { return setupCompleted_; }
  uint64_t mode() const { return mode_; }
  void setMode(uint64_t mode) { mode_ = mode; }
  bool ambisonicAudioAvailable() const { return ambisonicAudioAvailable_; }
  // Three floats and two unsigned numbers (overlap size and width) for EAC with overlap.
  const std::optional<std::vector<platform::Value>>& eacOverlapScales() const { return eacOverlapScales_; }
  bool isZelvo3k60File() const;

  // A new requested range; rebuilds the compositions after set-up.
  void insertClipTimeRange(const TimeRange& range);
  // The effective clip range, then the compositions; the composition error or null.
  platform::ErrorPtr updateTimeRange();
  void calculateEffectiveClipTimeRange();
  platform::ErrorPtr applyClipTimeRange();

  // The set-up steps (see setupAssets).
  void singleFileInternalSetupWithCompletion(const SetupCompletion& completion);
  ZVMFAssetType OLD_updateAssetProjectionBasedOnAssetSizeWithTrackCount(int trackCount,
                                                                        const SetupCompletion& completion);

  // A provider of the same inputs; after set-up with its own compositions of the same clip.
  Provider copy() const;

 private:
  static Provider make();
  // An error of this class's domain with `message` as its description.
  static platform::ErrorPtr makeError(int64_t code, std::string_view message);
  platform::ErrorPtr fail(const SetupCompletion& completion, int64_t code, std::string_view message);
  void setupStabilizationReaders();
  // The calibration provider, when a calibration is given; false, with error `code` reported,
  // when it can't be built.
  bool buildGeoCalProvider(const SetupCompletion& completion, int64_t code);
  // updateTimeRange, then the calibration provider; false when either failed (reported).
  bool rangeAndCalibration(const SetupCompletion& completion, int64_t code);
  void stitchedSetup(const SetupCompletion& completion);
  void singleSetup(const SetupCompletion& completion);
  void frontBackSetup(const SetupCompletion& completion);
  // The overlap scales for `type` and the asset width; an error for a layout that can't fit.
  platform::ErrorPtr makeEACOverlapScales(const ZVMFAssetType& type);
  platform::ErrorPtr insertClip(const CompositionPtr& composition, CompositionTrackPtr* track,
                                platform::media::MediaType type, size_t index, const AssetPtr& asset);

  std::optional<Path> directorTrackURL_;
  platform::Size assetSize_;
  std::optional<float> frameRate_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
  int64_t assetProjection_ = 0;
  std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider_;
  std::optional<std::string> zvmfFilePath_;
  std::shared_ptr<MotionMap> motionMap_;
  std::optional<platform::URL> stitchedURL_, singleURL_, frontURL_, backURL_;
  Calibration geoCalibration_;
  std::optional<int> numberOfPixelBuffers_;
  AssetPtr stitchedAsset_, singleAsset_, frontAsset_, backAsset_;
  CompositionPtr stitchedVideo_, frontVideo_, backVideo_, topVideo_, bottomVideo_;
  CompositionTrackPtr topVideoTrack_, topAudioTrack_, bottomVideoTrack_, frontSingleVideoTrack_,
      frontSingleAudioTrack_, backSingleVideoTrack_, frontVideoTrack_;
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser_;
  std::optional<std::string> stabilizationFilePath_;
  std::shared_ptr<ZVWarpSerializer> warpSerializer_;
  std::optional<std::string> warpFilePath_;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer_;
  std::optional<std::string> nadirFilePath_;
  std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser_;
  std::optional<std::string> etaSecondStabilizationFilePath_;
  TimeRange initClipTimeRange_;
  TimeRange clipTimeRange_;
  platform::media::Time telemetryOffset_ = platform::media::Time::zero();
  platform::media::Time maxDuration_;
  bool setupCompleted_ = false;
  uint64_t mode_ = 0;
  platform::ErrorPtr providerError_;
  bool ambisonicAudioAvailable_ = false;
  std::optional<std::vector<platform::Value>> eacOverlapScales_;
};
