// The effective clip range of the 360 movie source and the compositions that hold it.

#include <array>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"

using platform::media::MediaType;
using platform::media::MutableComposition;
using platform::media::Time;
using TimeRange = ZVSphericalVideoAssetProvider::TimeRange;

namespace {

constexpr std::string_view kCategory = "ZVSphericalVideoAssetProvider";
constexpr std::string_view kTopVideoFailed =
    "Top EAC Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kTopAudioFailed =
    "Top EAC Audio composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kBottomVideoFailed =
    "Bottom EAC Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kStitchedFailed =
    "Stitched Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kLRVFailed = "LRV Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kFrontLRVVideoFailed =
    "Front LRV Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kFrontLRVAudioFailed =
    "Front LRV Audio composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kBackLRVVideoFailed =
    "Back LRV Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kFrontFailed =
    "Front Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kBackFailed = "Back Video composition failed: Please report this error to the OMRK team. error %@";

}  // namespace

// The range has to be worked out first, since each insertion reads clipTimeRange_. Set-up, a
// changed clip and copy() all come through here.
platform::ErrorPtr ZVSphericalVideoAssetProvider::updateTimeRange() {
  calculateEffectiveClipTimeRange();
  return applyClipTimeRange();
}

// Starts from the range the client asked for, not from the last result, so repeated calls do not
// trim it further. The request counts from the start of the director's range: with a director
// range of 5 to 15 s, a clip of 2 to 20 s shifts to 7 to 25 s and is cut to 7 to 15 s. A clip
// starting at 10 s or later gives the whole director range.
void ZVSphericalVideoAssetProvider::calculateEffectiveClipTimeRange() {
  TimeRange clip = initClipTimeRange_;
  if (directorTrackURL_) {
    // A director track that could not be read counts as zero to infinity, which shifts and cuts
    // nothing.
    const TimeRange director =
        motionMap_ ? motionMap_->timeRange() : TimeRange::make(Time::zero(), Time::positiveInfinity());
    if (clip.start >= director.duration) {
      clip = director;
    } else {
      clip.start = clip.start + director.start;
      // Compared after the shift, because end() follows the new start; the director range can
      // shorten the clip here but not lengthen it.
      if (clip.end() > director.end()) clip.duration = director.end() - clip.start;
    }
  }
  // The same order of preference as in setupAssets(), so the frame duration comes from the movie
  // that was opened.
  const AssetPtr& first = stitchedAsset_ ? stitchedAsset_ : singleAsset_ ? singleAsset_ : frontAsset_;
  clipTimeRange_ = ZVMovieInput::effectiveClipTimeRange(clip, maxDuration_, frameRate_.value_or(0),
                                                        ZVMovieInput::minFrameDurationOfFirstVideoTrack(first));
}

// Adds a track and puts the clip at time zero, so the composition starts with the clip's first
// frame whatever its place in the movie. The error is returned unlogged, as the caller knows which
// step failed. *track is set even when the insertion fails.
platform::ErrorPtr ZVSphericalVideoAssetProvider::insertClip(const CompositionPtr& composition,
                                                             CompositionTrackPtr* track, MediaType type, size_t index,
                                                             const AssetPtr& asset) {
  *track = composition->addMutableTrackWithMediaType(type);
  const auto sources = asset->tracksWithMediaType(type);
  // A movie with too few tracks gives an error instead of a read past the end of the list.
  if (index >= sources.size()) return makeError(kNoBottomVideoTrack, "The movie has no second video track");
  return (*track)->insertTimeRange(clipTimeRange_, sources[index], asset, Time::zero());
}

// Input and projection choose the compositions: top and bottom for a stitched EAC movie, a single
// one for other stitched movies and for side-by-side frames, front and back for separate files.
// Null means success.
platform::ErrorPtr ZVSphericalVideoAssetProvider::applyClipTimeRange() {
  // Video track 0 (with sound track 0, when there is sound) into one composition, video track 1
  // into another; the three messages name the steps. A movie without a second video track is
  // refused before anything is built.
  const auto split = [this](const AssetPtr& asset, CompositionPtr& first, CompositionTrackPtr& firstVideo,
                            CompositionTrackPtr& firstAudio, CompositionPtr& second, CompositionTrackPtr& secondVideo,
                            const std::array<std::string_view, 3>& messages) -> platform::ErrorPtr {
    if (asset->tracksWithMediaType(MediaType::Video).size() < 2) {
      return ZVMovieInput::logCompositionFailure(kCategory, messages[2],
                                                 makeError(kNoBottomVideoTrack, "The movie has no second video track"));
    }
    // A new composition on each run, so a changed clip replaces the earlier one instead of being
    // added to it.
    first = MutableComposition::create();
    if (auto error = insertClip(first, &firstVideo, MediaType::Video, 0, asset)) {
      return ZVMovieInput::logCompositionFailure(kCategory, messages[0], error);
    }
    // A movie without sound is no failure; sound, when there is some, goes into the first
    // composition only.
    if (!asset->tracksWithMediaType(MediaType::Audio).empty()) {
      if (auto error = insertClip(first, &firstAudio, MediaType::Audio, 0, asset)) {
        return ZVMovieInput::logCompositionFailure(kCategory, messages[1], error);
      }
    }
    second = MutableComposition::create();
    if (auto error = insertClip(second, &secondVideo, MediaType::Video, 1, asset)) {
      return ZVMovieInput::logCompositionFailure(kCategory, messages[2], error);
    }
    return nullptr;
  };
  const auto dualTrack = [&](const AssetPtr& asset) {
    return split(asset, topVideo_, topVideoTrack_, topAudioTrack_, bottomVideo_, bottomVideoTrack_,
                 {kTopVideoFailed, kTopAudioFailed, kBottomVideoFailed});
  };
  const bool eac = assetProjection_ == kZVAssetProjectionEAC || assetProjection_ == kZVAssetProjectionEACOverlap;

  if (stitchedURL_) {
    if (!stitchedAsset_) return makeError(kInvalidSetup, "updateTimeRange called with invalid setup");
    if (eac) return dualTrack(stitchedAsset_);
    stitchedVideo_ = MutableComposition::create();
    if (auto error = stitchedVideo_->insertTimeRange(clipTimeRange_, stitchedAsset_, Time::zero())) {
      return ZVMovieInput::logCompositionFailure(kCategory, kStitchedFailed, error);
    }
    return nullptr;
  }
  if (singleURL_) {
    if (!singleAsset_) return makeError(kInvalidSetup, "updateTimeRange called with invalid setup");
    // A single file goes to top and bottom only for the overlap layout; plain EAC goes on to the
    // front and back split below.
    if (assetProjection_ == kZVAssetProjectionEACOverlap) return dualTrack(singleAsset_);
    // One frame holds both lenses, so the front composition alone is filled.
    if (assetProjection_ == kZVAssetProjectionFisheyeSideBySide) {
      frontVideo_ = MutableComposition::create();
      if (auto error = frontVideo_->insertTimeRange(clipTimeRange_, singleAsset_, Time::zero())) {
        return ZVMovieInput::logCompositionFailure(kCategory, kLRVFailed, error);
      }
      return nullptr;
    }
    return split(singleAsset_, frontVideo_, frontSingleVideoTrack_, frontSingleAudioTrack_, backVideo_,
                 backSingleVideoTrack_, {kFrontLRVVideoFailed, kFrontLRVAudioFailed, kBackLRVVideoFailed});
  }
  // A missing back file gets through set-up's track check and is caught here.
  if (!frontAsset_ || !backAsset_) return makeError(kInvalidFrontBackSetup, "updateTimeRange called with invalid setup");
  // Both insertions run; the back one starts with the front one's error and replaces it only
  // with its own.
  frontVideo_ = MutableComposition::create();
  // The front file gives its first video track alone, while the back file is inserted as a whole
  // asset.
  platform::ErrorPtr error = insertClip(frontVideo_, &frontVideoTrack_, MediaType::Video, 0, frontAsset_);
  backVideo_ = MutableComposition::create();
  const bool frontFailed = error != nullptr;
  if (auto backError = backVideo_->insertTimeRange(clipTimeRange_, backAsset_, Time::zero())) {
    return ZVMovieInput::logCompositionFailure(kCategory, kFrontFailed, backError);
  }
  if (frontFailed) return ZVMovieInput::logCompositionFailure(kCategory, kBackFailed, error);
  return nullptr;
}
