// Set-up of the 360 movie source: the stabilization readers, then the road of the input given.

#include <cmath>
#include <string>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/AssetProviders/Detection/ZVDetectAssetType.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVDirectorTrackSideFile.h"
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "platform/foundation/FileManager.h"

using platform::media::MediaType;
using platform::media::Time;
using platform::media::URLAsset;

namespace {

// Where the camera's EAC-with-overlap layout is not recorded: by the width of the movie.
constexpr ZVMFAssetType kWideOverlapLayout{kZVAssetProjectionEACOverlap, 32, 1408, 1376};
// Twice pmodValue2, the last number, has to be less than the movie's width: 1536 here and 2752 for
// the wide layout, which is used only above a width of 3000 and so fits there.
constexpr ZVMFAssetType kNarrowOverlapLayout{kZVAssetProjectionEACOverlap, 16, 768, 768};
constexpr double kWideEACWidth = 4040;

std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::optional<std::filesystem::path> localPath(const std::optional<platform::URL>& url) {
  if (!url || !url->isFileURL()) return std::nullopt;
  return url->filePath();
}

platform::Size sizeOf(const platform::media::AssetTrack& track) {
  return {track.naturalSize.width, track.naturalSize.height};
}

}  // namespace

platform::ErrorPtr ZVSphericalVideoAssetProvider::makeError(int64_t code, std::string_view message) {
  platform::Dictionary info;
  info.set(platform::Value(platform::kLocalizedDescriptionKey), platform::Value(std::string(message)));
  return platform::Error::make(std::string(kZVSphericalVideoAssetProviderErrorDomain), code,
                               platform::Value(std::move(info)));
}

// Stores the error before the completion runs, so a client asking providerError() from inside it
// sees the same error. The completion has then been used: the caller must return without calling
// it again.
platform::ErrorPtr ZVSphericalVideoAssetProvider::fail(const SetupCompletion& completion, int64_t code,
                                                       std::string_view message) {
  providerError_ = makeError(code, message);
  if (completion) completion(providerError_);
  return providerError_;
}

// No calibration counts as success. assetSize_ must be final by now, since the provider is built
// for that size. On false the completion has already been called.
bool ZVSphericalVideoAssetProvider::buildGeoCalProvider(const SetupCompletion& completion, int64_t code) {
  if (!geoCalibration_) return true;
  geoCalProvider_ = ZVSphericalGeometryCalibrationProvider::initWithGeoCalibration(geoCalibration_, assetSize_, mode_);
  if (geoCalProvider_) return true;
  fail(completion, code, "Failed to generate geoCalProvider");
  return false;
}

// Needs the opened movie, assetProjection_, maxDuration_ and frameRate_ in place, because
// updateTimeRange() also builds the compositions. False means that the error is stored and the
// completion called, so the caller just returns.
bool ZVSphericalVideoAssetProvider::rangeAndCalibration(const SetupCompletion& completion, int64_t code) {
  if (const auto error = updateTimeRange()) {
    providerError_ = error;
    if (completion) completion(error);
    return false;
  }
  return buildGeoCalProvider(completion, code);
}

// Runs once to success: later calls only report null. A failed run leaves setupCompleted_ false,
// so the next call does the work again. A stitched URL is preferred to a single one, and without
// either the front and back files are used.
void ZVSphericalVideoAssetProvider::setupAssets(SetupCompletion completion) {
  if (setupCompleted_) {
    if (completion) completion(nullptr);
    return;
  }
  // A retry starts afresh.
  providerError_ = nullptr;
  // The set-up roads only ever turn this on, so it has to be cleared here.
  ambisonicAudioAvailable_ = false;
  setupMotionMap();
  setupStabilizationReaders();
  telemetryOffset_ = Time::zero();
  if (stitchedURL_) return stitchedSetup(completion);
  if (singleURL_) return singleSetup(completion);
  frontBackSetup(completion);
}

// A director track that was read decides alone: the paths set on the provider are used only
// without one. The track's file name goes before its samples, and the samples are not tried when
// the named file fails to open.
void ZVSphericalVideoAssetProvider::setupStabilizationReaders() {
  if (motionMap_) {
    if (const auto& name = motionMap_->stabilizationFilePathFileName()) {
      // The director track is an outside file: its name is looked up beside it, then among the
      // user's documents, and nowhere else.
      std::vector<std::filesystem::path> folders;
      if (directorTrackURL_) folders.push_back(directorTrackURL_->parent_path());
      folders.push_back(platform::FileManager::userDirectory(platform::UserDirectory::Documents));
      stabilizationParser_ = ZVDirectorTrackSideFile::openStabilizationParser(*name, folders);
    } else if (const auto& samples = motionMap_->stabilizationArray()) {
      oldStabilizationParser_ = ZVOldSphericalStabilizationParser::initWithStabilizationArray(*samples);
    }
    return;
  }
  if (!stabilizationFilePath_) return;
  oldStabilizationParser_ = ZVOldSphericalStabilizationParser::initWithFilePath(*stabilizationFilePath_);
  if (!oldStabilizationParser_) stabilizationParser_ = ZVERSStabilizationParser::initWithFilePath(*stabilizationFilePath_);
  // The second file fills only the gaps. If the first opened in the old format, this one is tried
  // as ZVERSStabilizationParser alone; if the first opened as that, this one is tried in the old
  // format alone; if it opened as neither, both are tried.
  if (etaSecondStabilizationFilePath_) {
    if (!oldStabilizationParser_) {
      oldStabilizationParser_ = ZVOldSphericalStabilizationParser::initWithFilePath(*etaSecondStabilizationFilePath_);
    }
    if (!stabilizationParser_) {
      stabilizationParser_ = ZVERSStabilizationParser::initWithFilePath(*etaSecondStabilizationFilePath_);
    }
  }
}

void ZVSphericalVideoAssetProvider::stitchedSetup(const SetupCompletion& completion) {
  stitchedAsset_ = ZVMovieInput::openMovie(*stitchedURL_);
  const auto tracks = stitchedAsset_->tracks();
  if (stitchedAsset_->statusOfValueForKey(platform::media::kAssetKeyTracks) != platform::media::KeyValueStatus::Loaded) {
    fail(completion, kStitchedNoTracks, "No AssetTracks");
    return;
  }
  const auto video = stitchedAsset_->tracksWithMediaType(MediaType::Video);
  if (stitchedAsset_->tracksWithMediaType(MediaType::Audio).size() > 1) ambisonicAudioAvailable_ = true;
  if (video.empty()) {
    fail(completion, kStitchedNoTracks, "No AssetTrack");
    return;
  }
  assetSize_ = sizeOf(video.front());
  frameRate_ = video.front().nominalFrameRate;
  numberOfPixelBuffers_ = static_cast<int>(video.size());

  ZVMFAssetType type;
  // The layout is read from the movie itself when it is a local file, then from the separate
  // telemetry file; only a remote movie without one is judged by its size.
  if (const auto path = localPath(stitchedURL_)) {
    type = ZVDetectAssetType::detectAssetTypeForMedia(path->string(), true);
  } else if (zvmfFilePath_) {
    type = ZVDetectAssetType::detectAssetTypeForMedia(*zvmfFilePath_, true);
  } else {
    type = OLD_updateAssetProjectionBasedOnAssetSizeWithTrackCount(static_cast<int>(video.size()), completion);
    // The rule has stored its error and called the completion.
    if (providerError_) return;
  }
  assetProjection_ = type.projection;
  if (assetProjection_ == kZVAssetProjectionEACOverlap) {
    if (const auto error = makeEACOverlapScales(type)) {
      providerError_ = error;
      if (completion) completion(error);
      return;
    }
  }
  if (assetProjection_ == kZVAssetProjectionNotSpherical) {
    fail(completion, kNotSpherical, "Normal video in spherical video asset provider");
    return;
  }
  maxDuration_ = stitchedAsset_->duration();
  if (!rangeAndCalibration(completion, kStitchedCalibration)) return;
  // The camera's ".mov" files carry no telemetry of their own.
  if (std::filesystem::path(stitchedURL_->path()).extension() != ".mov") {
    if (zvmfFilePath_) {
      frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(*zvmfFilePath_);
    } else if (const auto path = localPath(stitchedURL_)) {
      frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(path->string());
    }
  }
  telemetryOffset_ = ZVSphericalUtilities::extractTelemetryOffsetFromURL(localPath(stitchedURL_));
  setupCompleted_ = true;
  providerError_ = nullptr;
  if (completion) completion(nullptr);
}

// Turns the layout into five values whose order matters: three scales, then pmodValue0 and
// pmodValue2 as integers; isZelvo3k60File() reads the fourth. With the wide layout and a width of
// 4096, inner is 4096 - 2 * 1376 = 1344, and the scales are about 0.3207, 0.0076 and 0.3281.
platform::ErrorPtr ZVSphericalVideoAssetProvider::makeEACOverlapScales(const ZVMFAssetType& type) {
  const auto width = static_cast<int64_t>(assetSize_.width);
  // Guards the arithmetic below: pmodValue1 is a divisor, and taking pmodValue2 off twice must
  // leave some width. With 1376 a width of 2752 is refused and 2753 passes.
  const auto fits = [width](const ZVMFAssetType& t) {
    return t.pmodValue1 != 0 && width > 0 && 2 * static_cast<int64_t>(t.pmodValue2) < width;
  };
  // A layout the file records that can't belong to this width falls back to the camera's own.
  ZVMFAssetType layout = type;
  if (!fits(layout)) layout = assetSize_.width > 3000 ? kWideOverlapLayout : kNarrowOverlapLayout;
  // Only the narrow fallback can fail here, at a width of 1536 or less; the wide one is used above
  // 3000 and needs just more than 2752.
  if (!fits(layout)) return makeError(kNotSpherical, "Invalid EAC overlap layout for the asset width");
  const double w = static_cast<double>(width);
  const double m0 = layout.pmodValue0, m1 = layout.pmodValue1, m2 = layout.pmodValue2;
  const double inner = static_cast<double>(width - 2 * static_cast<int64_t>(layout.pmodValue2));
  eacOverlapScales_ = std::vector<platform::Value>{
      platform::Value(static_cast<float>((inner / m1) * (m2 / w))),
      platform::Value(static_cast<float>((m0 / m1) * m2 / w)),
      platform::Value(static_cast<float>(inner / w)),
      platform::Value(static_cast<uint64_t>(layout.pmodValue0)),
      platform::Value(static_cast<uint64_t>(layout.pmodValue2)),
  };
  return nullptr;
}

// Guesses the layout from width over height: near 2 is equirectangular, near 1.5 is 3x2 and near 3
// is one of the EAC kinds, each within 0.1. Another ratio keeps the projection a new ZVMFAssetType
// has. A failure is reported from here, so the caller must check providerError_ and not call the
// completion again.
ZVMFAssetType ZVSphericalVideoAssetProvider::OLD_updateAssetProjectionBasedOnAssetSizeWithTrackCount(
    int trackCount, const SetupCompletion& completion) {
  ZVMFAssetType type;
  if (assetSize_ == platform::Size{}) {
    fail(completion, kZeroAssetSize, "Asset size is zero.");
    return type;
  }
  const double ratio = assetSize_.width / assetSize_.height;
  if (std::abs(2 - ratio) < 0.1) {
    type.projection = kZVAssetProjectionEquirectangular;
  } else if (std::abs(1.5 - ratio) < 0.1) {
    type.projection = kZVAssetProjectionStitched3x2;
  } else if (const double e = std::abs(3 - ratio); e < 0.1) {
    // This ratio is taken as EAC only when the picture is split over two or more tracks; a single
    // 3:1 track is ordinary video.
    if (trackCount < 2) {
      type.projection = kZVAssetProjectionNotSpherical;
      fail(completion, kNotSpherical, "Normal video in spherical video asset provider");
      return type;
    }
    // 4032x1344 is exactly 3 and narrow enough, so EAC. 4096x1344 is 3.048, close enough but wider
    // than 4040, so overlap. 2272x736 is 3.087, outside 0.05, so overlap at any width.
    type.projection = e < 0.05 && assetSize_.width <= kWideEACWidth ? kZVAssetProjectionEAC : kZVAssetProjectionEACOverlap;
    numberOfPixelBuffers_ = 2;
  }
  if (type.projection == kZVAssetProjectionEACOverlap) {
    const ZVMFAssetType& layout = assetSize_.width > 3000 ? kWideOverlapLayout : kNarrowOverlapLayout;
    type.pmodValue0 = layout.pmodValue0;
    type.pmodValue1 = layout.pmodValue1;
    type.pmodValue2 = layout.pmodValue2;
  }
  return type;
}

void ZVSphericalVideoAssetProvider::singleSetup(const SetupCompletion& completion) {
  singleAsset_ = ZVMovieInput::openMovie(*singleURL_);
  if (singleURL_->isFileURL()) {
    singleFileInternalSetupWithCompletion(completion);
    return;
  }
  // The pending load does not keep the provider alive. If the provider is gone by then, the
  // completion is still called, with null, so the client is not left waiting.
  std::weak_ptr<ZVSphericalVideoAssetProvider> weak = weak_from_this();
  singleAsset_->loadValuesAsynchronouslyForKeys(
      {std::string(platform::media::kAssetKeyTracks), std::string(platform::media::kAssetKeyDuration)},
      [weak, completion] {
        if (const auto self = weak.lock()) {
          self->singleFileInternalSetupWithCompletion(completion);
        } else if (completion) {
          completion(nullptr);
        }
      });
}

// The common part for local and remote single files. The calibration's version, not the
// initialiser used, decides how the tracks are read: version 2 goes by extension and ratio,
// anything else has to be two fisheye tracks.
void ZVSphericalVideoAssetProvider::singleFileInternalSetupWithCompletion(const SetupCompletion& completion) {
  singleAsset_->tracks();  // a file is opened here, on the caller's thread
  // A status other than Loaded ends set-up here only when it comes with an error; otherwise the
  // check for video tracks decides.
  platform::ErrorPtr loadError;
  if (singleAsset_->statusOfValueForKey(platform::media::kAssetKeyTracks, &loadError) !=
          platform::media::KeyValueStatus::Loaded &&
      loadError) {
    providerError_ = loadError;
    if (completion) completion(loadError);
    return;
  }
  const auto video = singleAsset_->tracksWithMediaType(MediaType::Video);
  if (video.empty()) {
    fail(completion, kNoSingleVideoTrack, "No AssetTrack for Single File");
    return;
  }
  if (singleAsset_->tracksWithMediaType(MediaType::Audio).size() >= 2) ambisonicAudioAvailable_ = true;
  const platform::Size natural = sizeOf(video.front());
  if (geoCalibration_ && geoCalibration_->version == 2) {
    if (lowerExtension(singleURL_->path()) == ".lrv") {
      if (video.size() != 1) {
        fail(completion, kCalibrationTrackCount, "Invalid number of lrv tracks for geocal");
        return;
      }
      // Both lenses side by side in one frame: the renderer takes one lens's width.
      assetSize_ = {natural.width / 2, natural.height};
      assetProjection_ = kZVAssetProjectionFisheyeSideBySide;
      numberOfPixelBuffers_ = 1;
    } else {
      if (video.size() != 2) {
        fail(completion, kCalibrationTrackCount, "Invalid number of tracks for geocal");
        return;
      }
      assetSize_ = natural;
      // Within 0.05 of 3 the width decides, with 4040 itself still EAC. From there to 0.1 it is
      // overlap at any width, so 3.07 is overlap even for a narrow movie, while 2.0 is refused.
      const double ratio = natural.width / natural.height;
      if (std::abs(3 - ratio) < 0.05) {
        assetProjection_ = natural.width > kWideEACWidth ? kZVAssetProjectionEACOverlap : kZVAssetProjectionEAC;
      } else if (std::abs(3 - ratio) < 0.1) {
        assetProjection_ = kZVAssetProjectionEACOverlap;
      } else {
        fail(completion, kDualTrackAspectRatio, "Invalid aspect ratio for dual track");
        return;
      }
      numberOfPixelBuffers_ = 2;
    }
  } else {
    if (video.size() != 2) {
      fail(completion, kSingleFileTrackCount, "LRV doesn't have 2 tracks");
      return;
    }
    assetSize_ = natural;
    assetProjection_ = kZVAssetProjectionDualFisheyeTrack;
    numberOfPixelBuffers_ = 2;
  }
  // Comes after the branches above, because the halved or whole assetSize_ goes into the
  // calibration.
  if (!buildGeoCalProvider(completion, kSingleFileCalibration)) return;
  if (zvmfFilePath_) {
    frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(*zvmfFilePath_);
  } else if (const auto path = localPath(singleURL_)) {
    frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFilePath(path->string());
  }
  frameRate_ = video.front().nominalFrameRate;
  maxDuration_ = singleAsset_->duration();
  // The result is both the stored error and the success flag, so a failed range leaves set-up open
  // to another try; the one completion call serves both outcomes.
  providerError_ = updateTimeRange();
  setupCompleted_ = providerError_ == nullptr;
  if (completion) completion(providerError_);
}

// Size and frame rate are taken from the front file alone. assetProjection_ is not set here, as
// the front and back initialisers have done so.
void ZVSphericalVideoAssetProvider::frontBackSetup(const SetupCompletion& completion) {
  frontAsset_ = frontURL_ ? URLAsset::create(*frontURL_) : nullptr;
  backAsset_ = backURL_ ? URLAsset::create(*backURL_) : nullptr;
  numberOfPixelBuffers_ = 2;
  const auto video = frontAsset_ ? frontAsset_->tracksWithMediaType(MediaType::Video)
                                 : std::vector<platform::media::AssetTrack>{};
  if (video.empty()) {
    fail(completion, kNoFrontVideoTrack, "No AssetTrack");
    return;
  }
  assetSize_ = sizeOf(video.front());
  frameRate_ = video.front().nominalFrameRate;
  // The shorter of the two files, compared as times: their time scales may differ.
  const auto lengthOf = [](const AssetPtr& asset) {
    // A missing back file, or a duration that is not numeric, counts as zero, which keeps the
    // comparison below meaningful; applyClipTimeRange() then refuses the missing file.
    const Time duration = asset ? asset->duration() : Time::invalid();
    return duration.isNumeric() ? duration : Time::zero();
  };
  const Time front = lengthOf(frontAsset_), back = lengthOf(backAsset_);
  // Front 10 s and back 9.8 s give 9.8 s, a length both files can fill.
  maxDuration_ = back < front ? back : front;
  if (!rangeAndCalibration(completion, kFrontBackCalibration)) return;
  if (const auto frontPath = localPath(frontURL_), backPath = localPath(backURL_); frontPath && backPath) {
    frameMetadataProvider_ = ZVZVMFFrameMetadata::initWithFrontFilePathAndBackFilePath(frontPath->string(), backPath->string());
  }
  telemetryOffset_ = ZVSphericalUtilities::extractTelemetryOffsetFromURL(localPath(frontURL_));
  setupCompleted_ = true;
  providerError_ = nullptr;
  if (completion) completion(nullptr);
}
