/*
 * Opens a movie, measures its first video track and builds a composition holding just the wanted
 * clip. Two ranges are kept: initClipTimeRange_ is what the caller asked for, clipTimeRange_ what
 * the movie's length allows. Set-up stores the asset, frame rate and duration, then
 * updateTimeRange fits the requested range and builds the composition from the result. Changing
 * the clip or copying the provider after set-up goes through the same two steps.
 */
#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"

#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"

using platform::media::MediaType;
using platform::media::MutableComposition;
using platform::media::Time;
using Provider = ZVNormalVideoAssetProvider::Provider;
using TimeRange = ZVNormalVideoAssetProvider::TimeRange;

namespace {
constexpr std::string_view kCategory = "ZVNormalVideoAssetProvider";
constexpr std::string_view kVideoFailed = "Video composition failed: Please report this error to the OMRK team. error %@";
constexpr std::string_view kAudioFailed = "Audio composition failed: Please report this error to the OMRK team. error %@";
}  // namespace

platform::ErrorPtr ZVNormalVideoAssetProvider::makeError(int64_t code, std::string_view message) {
  platform::Dictionary info;
  info.set(platform::Value(platform::kLocalizedDescriptionKey), platform::Value(std::string(message)));
  return platform::Error::make(std::string(kZVNormalVideoAssetProviderErrorDomain), code, platform::Value(std::move(info)));
}

Provider ZVNormalVideoAssetProvider::initWithURL(const platform::URL& url) {
  // Zero to infinity asks for the whole movie; the infinite end is cut to the real duration during
  // set-up.
  return initWithURL(url, TimeRange::make(Time::zero(), Time::positiveInfinity()));
}

Provider ZVNormalVideoAssetProvider::initWithURL(const platform::URL& url, TimeRange clipTimeRange) {
  auto provider = std::make_shared<ZVNormalVideoAssetProvider>();
  provider->fileURL_ = url;
  provider->initClipTimeRange_ = provider->clipTimeRange_ = clipTimeRange;
  return provider;
}

float ZVNormalVideoAssetProvider::frameRate() {
  // The first answer is cached, even when it is the default for a missing or network URL. A set-up
  // that finds a video track overwrites it with that track's rate.
  if (!frameRate_) {
    frameRate_ = fileURL_ && fileURL_->isFileURL() ? ZVMovieInput::frameRateOfInput(fileURL_) : ZVMovieInput::kDefaultFrameRate;
  }
  return *frameRate_;
}

// After a success, further calls just report success. After a failure setupCompleted_ stays false,
// so the next call clears the error and opens the movie again.
void ZVNormalVideoAssetProvider::setupAssets(SetupCompletion completion) {
  if (setupCompleted_) {
    if (completion) completion(nullptr);
    return;
  }
  providerError_ = nullptr;
  const auto fail = [&](std::string_view message) {
    providerError_ = makeError(kNoTracks, message);
    if (completion) completion(providerError_);
  };
  if (!fileURL_) return fail("No AssetTracks");
  asset_ = ZVMovieInput::openMovie(*fileURL_);
  // The returned list is not used; asking for the tracks comes before the status check that tells
  // whether they loaded.
  asset_->tracks();
  if (asset_->statusOfValueForKey(platform::media::kAssetKeyTracks) != platform::media::KeyValueStatus::Loaded) {
    return fail("No AssetTracks");
  }
  const auto video = asset_->tracksWithMediaType(MediaType::Video);
  if (video.empty()) return fail("No AssetTrack");
  assetSize_ = {video.front().naturalSize.width, video.front().naturalSize.height};
  frameRate_ = video.front().nominalFrameRate;
  // The test is for any transform at all, so a half turn counts as well as a quarter turn.
  vertical_ = !video.front().preferredTransform.isIdentity();
  // asset_, frameRate_ and maxDuration_ must all be in place before updateTimeRange, which reads
  // them to fit the clip.
  maxDuration_ = asset_->duration();
  providerError_ = updateTimeRange();
  setupCompleted_ = providerError_ == nullptr;
  if (completion) completion(providerError_);
}

void ZVNormalVideoAssetProvider::insertClipTimeRange(const TimeRange& range) {
  // Compared with the earlier request, not the fitted range, so asking again for a range that had
  // been cut does not rebuild the composition.
  if (range == initClipTimeRange_) return;
  initClipTimeRange_ = range;
  if (setupCompleted_) {
    updateTimeRange();
  } else {
    // Without a known duration there is nothing to fit against, so the request is kept as given
    // until set-up.
    clipTimeRange_ = range;
  }
}

platform::ErrorPtr ZVNormalVideoAssetProvider::updateTimeRange() {
  calculateEffectiveClipTimeRange();
  return applyClipTimeRange();
}

void ZVNormalVideoAssetProvider::calculateEffectiveClipTimeRange() {
  // Fitting starts from the request each time, so cuts do not add up over repeated calls. An unset
  // frame rate goes in as 0, which the helper takes as the default rate.
  clipTimeRange_ = ZVMovieInput::effectiveClipTimeRange(initClipTimeRange_, maxDuration_, frameRate_.value_or(0),
                                                        ZVMovieInput::minFrameDurationOfFirstVideoTrack(asset_));
}

platform::ErrorPtr ZVNormalVideoAssetProvider::applyClipTimeRange() {
  if (!asset_) return makeError(kInvalidSetup, "updateTimeRange called with invalid setup");
  // A new composition is built rather than the old one edited, so a reader still holding the
  // earlier one keeps it unchanged.
  video_ = MutableComposition::create();
  videoTrack_ = video_->addMutableTrackWithMediaType(MediaType::Video);
  // Reset so that a movie without sound does not keep a track of the previous composition.
  audioTrack_ = nullptr;
  const auto video = asset_->tracksWithMediaType(MediaType::Video);
  if (video.empty()) return ZVMovieInput::logCompositionFailure(kCategory, kVideoFailed, makeError(kNoTracks, "No AssetTrack"));
  // Inserting at zero makes the clip's start the composition's start: for a clip from 5 s to 8 s,
  // source time 5 s plays at 0 and the composition lasts 3 s.
  if (auto error = videoTrack_->insertTimeRange(clipTimeRange_, video.front(), asset_, Time::zero())) {
    return ZVMovieInput::logCompositionFailure(kCategory, kVideoFailed, error);
  }
  const auto audio = asset_->tracksWithMediaType(MediaType::Audio);
  // A movie without sound is no error; one whose sound cannot be inserted is.
  if (!audio.empty()) {
    audioTrack_ = video_->addMutableTrackWithMediaType(MediaType::Audio);
    if (auto error = audioTrack_->insertTimeRange(clipTimeRange_, audio.front(), asset_, Time::zero())) {
      return ZVMovieInput::logCompositionFailure(kCategory, kAudioFailed, error);
    }
  }
  return nullptr;
}

Provider ZVNormalVideoAssetProvider::copy() const {
  auto copy = std::make_shared<ZVNormalVideoAssetProvider>();
  copy->fileURL_ = fileURL_;
  copy->initClipTimeRange_ = initClipTimeRange_;
  copy->setupCompleted_ = setupCompleted_;
  // The error of a failed set-up goes along, but the copy can still be set up itself.
  copy->providerError_ = providerError_;
  if (!setupCompleted_) {
    copy->clipTimeRange_ = initClipTimeRange_;
    return copy;
  }
  copy->assetSize_ = assetSize_;
  copy->frameRate_ = frameRate_;
  copy->vertical_ = vertical_;
  copy->maxDuration_ = maxDuration_;
  // The opened asset is shared between both providers; the composition built below is not.
  copy->asset_ = asset_;
  copy->clipTimeRange_ = clipTimeRange_;
  // A composition of its own for the same clip.
  copy->updateTimeRange();
  return copy;
}
