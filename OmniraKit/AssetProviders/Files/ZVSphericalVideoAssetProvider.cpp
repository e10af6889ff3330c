/*
 * Creates the 360 movie source, answers questions about it and copies it. An initialiser opens no
 * movie: it records a stitched URL, a single URL or a front and back pair, plus clip, director
 * track and calibration, and the URL that is set later decides the road setupAssets() takes.
 * Set-up then fills in size, frame rate, compositions and the like; until then some answers fall
 * back on the inputs. Some setters change with set-up too: after it they refresh a reader or the
 * compositions, before it they just store the value.
 */
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"

#include <cstdio>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "platform/foundation/SystemLog.h"

using platform::media::Time;
using Provider = ZVSphericalVideoAssetProvider::Provider;
using TimeRange = ZVSphericalVideoAssetProvider::TimeRange;

namespace {
constexpr uint64_t kStitchedMode = ZVSphericalGeometryCalibrationProvider::kModeByAssetWidth;
constexpr uint64_t kProxyMode = ZVSphericalGeometryCalibrationProvider::kModeFullSize;
}  // namespace

ZVSphericalVideoAssetProvider::ZVSphericalVideoAssetProvider() = default;

// Set-up of a remote single file calls weak_from_this(), which gives a usable pointer only for an
// object owned by a shared_ptr, so the initialisers create their instances here.
Provider ZVSphericalVideoAssetProvider::make() { return std::make_shared<ZVSphericalVideoAssetProvider>(); }

TimeRange ZVSphericalVideoAssetProvider::fullClipTimeRange() {
  return TimeRange::make(Time::zero(), Time::positiveInfinity());
}

// Stitched files.

Provider ZVSphericalVideoAssetProvider::initWithURL(const platform::URL& url, std::optional<Path> directorTrackURL,
                                                    TimeRange clipTimeRange) {
  auto provider = make();
  provider->stitchedURL_ = url;
  provider->directorTrackURL_ = std::move(directorTrackURL);
  // initClipTimeRange_ keeps what was asked for, and each recalculation starts from it;
  // clipTimeRange_ is the effective range, which set-up may make different from the request.
  provider->initClipTimeRange_ = provider->clipTimeRange_ = clipTimeRange;
  provider->mode_ = kStitchedMode;
  return provider;
}
// The short forms leave out the director track, the clip or both, and pass no track and the
// endless range in their place.
Provider ZVSphericalVideoAssetProvider::initWithURL(const platform::URL& url) {
  return initWithURL(url, std::nullopt, fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithURL(const platform::URL& url, TimeRange clipTimeRange) {
  return initWithURL(url, std::nullopt, clipTimeRange);
}
Provider ZVSphericalVideoAssetProvider::initWithURL(const platform::URL& url, std::optional<Path> directorTrackURL) {
  return initWithURL(url, std::move(directorTrackURL), fullClipTimeRange());
}

// Single files.

Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       std::optional<std::string> zvmfFilePath, uint64_t mode,
                                                       std::optional<std::string> stabilizationFilePath,
                                                       std::optional<Path> directorTrackURL, TimeRange clipTimeRange) {
  // A calibration is required here, unlike for a stitched file: without one the result is null,
  // and the shorter forms below pass that null on to their callers.
  if (!geoCalibration) return nullptr;
  auto provider = make();
  // The dual-track fisheye initialiser fills the same field; set-up tells the two apart by the
  // calibration's version, the extension and the tracks, not by which initialiser was used.
  provider->singleURL_ = url;
  provider->geoCalibration_ = std::move(geoCalibration);
  // When present, set-up reads the telemetry from this file and not from the movie, which also
  // gives a remote movie telemetry.
  provider->zvmfFilePath_ = std::move(zvmfFilePath);
  provider->mode_ = mode;
  provider->stabilizationFilePath_ = std::move(stabilizationFilePath);
  provider->directorTrackURL_ = std::move(directorTrackURL);
  provider->initClipTimeRange_ = provider->clipTimeRange_ = clipTimeRange;
  return provider;
}
// Without a mode argument, this and the next two forms use kProxyMode.
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, kProxyMode, std::nullopt, std::nullopt,
                        fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       TimeRange clipTimeRange) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, kProxyMode, std::nullopt, std::nullopt,
                        clipTimeRange);
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       Path directorTrackURL) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, kProxyMode, std::nullopt,
                        std::move(directorTrackURL), fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       uint64_t mode) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, mode, std::nullopt, std::nullopt,
                        fullClipTimeRange());
}
// Under the name initWithLRVURL this would stand beside the form that takes a Path in the same
// place, and a string literal converts to either. Set-up uses the path only when no director track
// has been read.
Provider ZVSphericalVideoAssetProvider::initWithLRVURLStabilizationFilePath(const platform::URL& url,
                                                                            Calibration geoCalibration, uint64_t mode,
                                                                            std::string stabilizationFilePath) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, mode, std::move(stabilizationFilePath),
                        std::nullopt, fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       uint64_t mode, TimeRange clipTimeRange) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, mode, std::nullopt, std::nullopt, clipTimeRange);
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURL(const platform::URL& url, Calibration geoCalibration,
                                                       uint64_t mode, Path directorTrackURL) {
  return initWithLRVURL(url, std::move(geoCalibration), std::nullopt, mode, std::nullopt, std::move(directorTrackURL),
                        fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                                                   std::string zvmfFilePath, uint64_t mode) {
  return initWithLRVURL(url, std::move(geoCalibration), std::move(zvmfFilePath), mode, std::nullopt, std::nullopt,
                        fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                                                   std::string zvmfFilePath, uint64_t mode,
                                                                   TimeRange clipTimeRange) {
  return initWithLRVURL(url, std::move(geoCalibration), std::move(zvmfFilePath), mode, std::nullopt, std::nullopt,
                        clipTimeRange);
}
Provider ZVSphericalVideoAssetProvider::initWithLRVURLZvmfFilePath(const platform::URL& url, Calibration geoCalibration,
                                                                   std::string zvmfFilePath, uint64_t mode,
                                                                   Path directorTrackURL) {
  return initWithLRVURL(url, std::move(geoCalibration), std::move(zvmfFilePath), mode, std::nullopt,
                        std::move(directorTrackURL), fullClipTimeRange());
}

Provider ZVSphericalVideoAssetProvider::initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                                                    std::optional<Path> directorTrackURL,
                                                                    TimeRange clipTimeRange) {
  // Null calibration gives null here too. Neither mode_ nor a telemetry path is set, so the mode
  // keeps its class default, and set-up looks for telemetry in the movie itself if that is a local
  // file.
  if (!geoCalibration) return nullptr;
  auto provider = make();
  provider->singleURL_ = url;
  provider->geoCalibration_ = std::move(geoCalibration);
  provider->directorTrackURL_ = std::move(directorTrackURL);
  provider->initClipTimeRange_ = provider->clipTimeRange_ = clipTimeRange;
  return provider;
}
Provider ZVSphericalVideoAssetProvider::initWithDualTrackFisheyeURL(const platform::URL& url,
                                                                    Calibration geoCalibration) {
  return initWithDualTrackFisheyeURL(url, std::move(geoCalibration), std::nullopt, fullClipTimeRange());
}
Provider ZVSphericalVideoAssetProvider::initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                                                    TimeRange clipTimeRange) {
  return initWithDualTrackFisheyeURL(url, std::move(geoCalibration), std::nullopt, clipTimeRange);
}
Provider ZVSphericalVideoAssetProvider::initWithDualTrackFisheyeURL(const platform::URL& url, Calibration geoCalibration,
                                                                    Path directorTrackURL) {
  return initWithDualTrackFisheyeURL(url, std::move(geoCalibration), std::move(directorTrackURL), fullClipTimeRange());
}

// Front and back files.

Provider ZVSphericalVideoAssetProvider::initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                                         std::optional<std::string> stabilizationFilePath,
                                                         Calibration geoCalibration, TimeRange clipTimeRange,
                                                         std::optional<Path> directorTrackURL,
                                                         std::optional<std::string> etaOnlySecondStabilizationFilePath) {
  if (!geoCalibration) return nullptr;
  auto provider = make();
  // The camera names its lenses the other way round from the renderer.
  provider->frontURL_ = back;
  // With A passed as front and B as back, frontURL_ is B and backURL_ is A. From here on front
  // means the renderer's front: set-up takes size, frame rate and telemetry offset from B. Callers
  // must not swap the pair themselves, or the lenses change places.
  provider->backURL_ = front;
  provider->stabilizationFilePath_ = std::move(stabilizationFilePath);
  provider->etaSecondStabilizationFilePath_ = std::move(etaOnlySecondStabilizationFilePath);
  provider->geoCalibration_ = std::move(geoCalibration);
  provider->directorTrackURL_ = std::move(directorTrackURL);
  provider->initClipTimeRange_ = provider->clipTimeRange_ = clipTimeRange;
  provider->mode_ = kStitchedMode;
  // Set already here because frontBackSetup() does not set it, while assetIsStitched() and the
  // export size depend on it.
  provider->assetProjection_ = kZVAssetProjectionFrontBack;
  return provider;
}
Provider ZVSphericalVideoAssetProvider::initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                                         std::optional<std::string> stabilizationFilePath,
                                                         Calibration geoCalibration) {
  return initWithFrontURL(front, back, std::move(stabilizationFilePath), std::move(geoCalibration), fullClipTimeRange(),
                          std::nullopt, std::nullopt);
}
Provider ZVSphericalVideoAssetProvider::initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                                         std::optional<std::string> stabilizationFilePath,
                                                         Calibration geoCalibration, TimeRange clipTimeRange) {
  return initWithFrontURL(front, back, std::move(stabilizationFilePath), std::move(geoCalibration), clipTimeRange,
                          std::nullopt, std::nullopt);
}
Provider ZVSphericalVideoAssetProvider::initWithFrontURL(const platform::URL& front, const platform::URL& back,
                                                         Calibration geoCalibration, Path directorTrackURL) {
  return initWithFrontURL(front, back, std::nullopt, std::move(geoCalibration), fullClipTimeRange(),
                          std::move(directorTrackURL), std::nullopt);
}
// The first path is optional by type, but set-up stops at a missing one before it looks at the
// second, so the second file has an effect only beside a first.
Provider ZVSphericalVideoAssetProvider::initWithFrontURLEtaOnlySecondStabilizationFilePath(
    const platform::URL& front, const platform::URL& back, std::optional<std::string> stabilizationFilePath,
    Calibration geoCalibration, std::string etaOnlySecondStabilizationFilePath) {
  return initWithFrontURL(front, back, std::move(stabilizationFilePath), std::move(geoCalibration), fullClipTimeRange(),
                          std::nullopt, std::move(etaOnlySecondStabilizationFilePath));
}
Provider ZVSphericalVideoAssetProvider::initWithFrontURLEtaOnlySecondStabilizationFilePath(
    const platform::URL& front, const platform::URL& back, std::optional<std::string> stabilizationFilePath,
    Calibration geoCalibration, TimeRange clipTimeRange, std::string etaOnlySecondStabilizationFilePath) {
  return initWithFrontURL(front, back, std::move(stabilizationFilePath), std::move(geoCalibration), clipTimeRange,
                          std::nullopt, std::move(etaOnlySecondStabilizationFilePath));
}
// Behaves as the form without a stabilization path, after logging a notice; the path it is given
// has no parameter name and is dropped.
Provider ZVSphericalVideoAssetProvider::initWithFrontURLStabilizationFilePathDirectorTrackURL(
    const platform::URL& front, const platform::URL& back, std::optional<std::string>, Calibration geoCalibration,
    Path directorTrackURL) {
  char line[512];
  constexpr const char* kName =
      "-[ZVSphericalVideoAssetProvider initWithFrontURL:backURL:stabilizationFilePath:geoCalibration:directorTrackURL:]";
  std::snprintf(line, sizeof line, "DEPRECATED METHOD!!!! %s %d %s %s", __FILE__, __LINE__, kName, kName);
  platform::SystemLog::write("OmniraKit", "ZVSphericalVideoAssetProvider", platform::LogType::Default, line);
  return initWithFrontURL(front, back, std::move(geoCalibration), std::move(directorTrackURL));
}

// Protocol answers.

bool ZVSphericalVideoAssetProvider::assetIsStitched() const {
  // Until the projection is known the kind of input answers: true for a stitched URL, false for a
  // single file. Front and back inputs have their projection from the start and go on to the
  // second line.
  if (assetProjection_ == kZVAssetProjectionUnknown) return stitchedURL_.has_value();
  return projectionIsStitched(assetProjection_);
}

int ZVSphericalVideoAssetProvider::numberOfBuffers() const {
  // The count found by set-up wins. Before it the answer is an expectation: 1 for a stitched file
  // unless its projection is EAC, 1 for a side-by-side single file, 2 otherwise. A stitched answer
  // of 1 may therefore become 2 after set-up.
  if (numberOfPixelBuffers_) return *numberOfPixelBuffers_;
  if (stitchedURL_) {
    return assetProjection_ == kZVAssetProjectionEAC || assetProjection_ == kZVAssetProjectionEACOverlap ? 2 : 1;
  }
  if (singleURL_) return assetProjection_ == kZVAssetProjectionFisheyeSideBySide ? 1 : 2;
  return 2;
}

platform::Size ZVSphericalVideoAssetProvider::defaultExportSize() const {
  return ZVSphericalUtilities::calculateExportSizeFromInput(assetSize_, assetProjection_);
}

void ZVSphericalVideoAssetProvider::setupMotionMap() {
  // A map already read is kept, so a repeated set-up does not read the file again; a read that
  // gave null is tried again.
  if (directorTrackURL_ && !motionMap_) motionMap_ = MotionMap::readFromFile(*directorTrackURL_);
}

// May open the movie, and keeps the answer, so later calls cost nothing. The default is kept as
// well, but set-up overwrites the value with the first video track's nominal rate, so a default
// given before set-up lasts only until then.
float ZVSphericalVideoAssetProvider::frameRate() {
  if (frameRate_) return *frameRate_;
  float rate = ZVMovieInput::kDefaultFrameRate;
  if (singleURL_) {
    // A camera's file over the network is not opened just for this.
    rate = singleURL_->isFileURL() ? ZVMovieInput::frameRateOfInput(singleURL_) : ZVMovieInput::kDefaultFrameRate;
  } else if (stitchedURL_) {
    rate = ZVMovieInput::frameRateOfInput(stitchedURL_);
  } else if (frontURL_) {
    rate = ZVMovieInput::frameRateOfInput(frontURL_);
  }
  frameRate_ = rate;
  return rate;
}

// After set-up the reader is replaced at once; before it only the path is stored, and set-up opens
// it. Clearing the path after set-up leaves no telemetry reader, without going back to the movie's
// own data.
void ZVSphericalVideoAssetProvider::setZVMFFilePath(std::optional<std::string> path) {
  if (path == zvmfFilePath_) return;
  zvmfFilePath_ = std::move(path);
  if (setupCompleted_) frameMetadataProvider_ = zvmfFilePath_ ? ZVZVMFFrameMetadata::initWithFilePath(*zvmfFilePath_) : nullptr;
}

// Has no test for an unchanged path, unlike the nadir setter, so setting the same path again makes
// a new reader.
void ZVSphericalVideoAssetProvider::setWarpFilePath(std::optional<std::string> path) {
  warpFilePath_ = std::move(path);
  warpSerializer_ = warpFilePath_ ? ZVWarpSerializer::initWithFilePath(*warpFilePath_) : nullptr;
}

void ZVSphericalVideoAssetProvider::setNadirFilePath(std::optional<std::string> path) {
  // The same path keeps the reader already made; to read a changed file again, clear the path
  // first.
  if (path == nadirFilePath_) return;
  nadirFilePath_ = std::move(path);
  nadirSerializer_ = nadirFilePath_ ? ZVNadirSerializer::initWithFilePath(*nadirFilePath_) : nullptr;
}

// The fourth value is pmodValue0 of the overlap layout, 16 in the narrow default and 32 in the
// wide one. The size is checked before the index, and without scales, as before set-up, the answer
// is false.
bool ZVSphericalVideoAssetProvider::isZelvo3k60File() const {
  return assetProjection_ == kZVAssetProjectionEACOverlap && eacOverlapScales_ && eacOverlapScales_->size() == 5 &&
         (*eacOverlapScales_)[3].isInteger() && (*eacOverlapScales_)[3].toUInt64() == 16;
}

void ZVSphericalVideoAssetProvider::insertClipTimeRange(const TimeRange& range) {
  // Compared with the request, not with clipTimeRange_, which set-up may have trimmed: asking
  // again for the same range then does not rebuild the compositions.
  if (range == initClipTimeRange_) return;
  initClipTimeRange_ = range;
  if (setupCompleted_) {
    updateTimeRange();
  } else {
    clipTimeRange_ = range;
  }
}

// The inputs are copied in either case. If the original is set up, the copy shares its movies,
// director track and stabilization parsers but makes its own calibration provider, file readers
// and compositions, so a new clip on one leaves the other's compositions alone.
Provider ZVSphericalVideoAssetProvider::copy() const {
  auto copy = make();
  copy->stitchedURL_ = stitchedURL_;
  copy->singleURL_ = singleURL_;
  copy->frontURL_ = frontURL_;
  copy->backURL_ = backURL_;
  copy->directorTrackURL_ = directorTrackURL_;
  copy->assetProjection_ = assetProjection_;
  copy->mode_ = mode_;
  copy->geoCalibration_ = geoCalibration_;
  copy->initClipTimeRange_ = initClipTimeRange_;
  // A copy that counts as set up returns at once from setupAssets(), so what set-up would have
  // produced has to be filled in below. A field newly filled by set-up needs its line here too.
  copy->setupCompleted_ = setupCompleted_;
  copy->stabilizationFilePath_ = stabilizationFilePath_;
  copy->setZvmfFilePath(zvmfFilePath_);
  // The copy opens readers of its own.
  copy->setWarpFilePath(warpFilePath_);
  copy->setNadirFilePath(nadirFilePath_);
  copy->etaSecondStabilizationFilePath_ = etaSecondStabilizationFilePath_;
  copy->providerError_ = providerError_;
  // This copy has to go through setupAssets() itself and starts from the requested range.
  if (!setupCompleted_) {
    copy->clipTimeRange_ = copy->initClipTimeRange_;
    return copy;
  }
  copy->assetSize_ = assetSize_;
  copy->frameRate_ = frameRate_;
  copy->maxDuration_ = maxDuration_;
  copy->telemetryOffset_ = telemetryOffset_;
  copy->ambisonicAudioAvailable_ = ambisonicAudioAvailable_;
  if (geoCalibration_) {
    copy->geoCalProvider_ = ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(geoCalibration_, assetSize_, mode_);
  }
  copy->motionMap_ = motionMap_;
  copy->stitchedAsset_ = stitchedAsset_;
  copy->singleAsset_ = singleAsset_;
  copy->frontAsset_ = frontAsset_;
  copy->backAsset_ = backAsset_;
  copy->stabilizationParser_ = stabilizationParser_;
  copy->oldStabilizationParser_ = oldStabilizationParser_;
  copy->numberOfPixelBuffers_ = numberOfPixelBuffers_;
  copy->eacOverlapScales_ = eacOverlapScales_;
  // Made only where the original has a telemetry reader. The source is chosen in a fixed order:
  // the separate file, the front and back pair, then the one movie.
  if (frameMetadataProvider_) {
    if (zvmfFilePath_) {
      copy->frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(*zvmfFilePath_);
    } else if (frontURL_ && backURL_) {
      copy->frameMetadataProvider_ =
          ZVZVMFFrameMetadata::initWithFrontFilePathAndBackFilePath(frontURL_->path(), backURL_->path());
    } else if (stitchedURL_) {
      copy->frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(stitchedURL_->path());
    } else if (singleURL_) {
      copy->frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(singleURL_->path());
    }
  }
  // The copy builds compositions of its own for the same clip.
  copy->clipTimeRange_ = clipTimeRange_;
  // Works from initClipTimeRange_, maxDuration_, frameRate_, the projection, the director track
  // and the movies, so it has to come after all of them are copied. It also works out
  // clipTimeRange_ anew.
  copy->updateTimeRange();
  return copy;
}
