// Moments of a keyframing state: the media range to read, the playing sections of the output,
// the frames the moments add, the held-frame decision and the sound cut into the sections.

#include <cmath>

#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Export/ZVExportMomentSections.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"
#include "platform/media/AssetExportSession.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/URLAsset.h"

using platform::media::Time;
using platform::media::TimeRange;

// Must run after frameRate_ is set and before outputClipTimeRange_ is built, because it uses the
// former and may replace the range behind the latter. keyframingPlayer_ is dereferenced at once,
// so callers check it first.
void ZVSphericalStitcherExporter::setupKeyframedRange() {
  const auto& player = *keyframingPlayer_;
  Time start, end;
  if (player.validTrimRange()) {
    start = player.trimTimeStart();
    end = player.trimTimeEnd();
    // Trim times are on the player's timeline, which moments stretch, whereas the reader needs
    // media times, so both ends are mapped through the player.
    const Time mediaStart = player.mediaTimeForTime(start).mediaTime;
    const auto mediaEnd = player.mediaTimeForTime(end);
    Time mediaEndTime = mediaEnd.mediaTime;
    // A trim that ends within a moment ends on a held picture. One extra second of media is added
    // to the read range, and repeatLastFrame_ tells needToFetchNewFrame to stop asking for frames
    // once all are processed.
    if (mediaEnd.insideMoment) {
      repeatLastFrame_ = true;
      mediaEndTime = mediaEndTime + Time::makeWithSeconds(1.0, 100000);
    }
    additionalClipTimeRange_ = TimeRange::fromTimeToTime(mediaStart, mediaEndTime);
    // A range without positive duration would leave nothing to read, so one second from the mapped
    // start replaces it, in that time's own timescale when it has one.
    if (!(additionalClipTimeRange_.duration > Time::zero())) {
      additionalClipTimeRange_ = TimeRange::make(mediaStart, Time::makeWithSeconds(1.0, mediaStart.timescale() > 0
                                                                                             ? mediaStart.timescale()
                                                                                             : 100000));
    }
  } else {
    // Without a trim, additionalClipTimeRange_ stays as the caller passed it.
    start = player.startTime();
    end = player.endTime();
    if (player.mediaTimeForTime(end).insideMoment) repeatLastFrame_ = true;
  }
  // This is output time with the moments included: a trim from 2 s to 10 s gives 8 s even if less
  // media is read. setupVideoTiming keeps this value because it is already valid.
  exportDuration_ = end - start;
  auto moments = keyframingPlayer_->allMomentsInOrder();
  timeShiftRanges_ = timeShiftRangesFromMoments(moments ? &*moments : nullptr, start, end);
  const float shift = static_cast<float>(shiftedTimeInSecondsFromTimeShiftRanges(timeShiftRanges_, exportDuration_,
                                                                                  repeatLastFrame_));
  if (shift > 0 && frameRate_ > 0) {
    // Rounded to the nearest: 2 s at 30 frames per second add 60 frames (a float floor gives 59).
    exportShiftedFrames_ = framesInSeconds(shift, frameRate_);
    // The step is one frame in nanoseconds, truncated after float division: 30 frames per second
    // give 33333335.
    const float step = 1.0f / frameRate_;
    videoPresentationStep_ = Time::make(static_cast<int64_t>(static_cast<double>(step) * 1e9), 1000000000);
  }
  const auto audio = audioSourceAsset();
  // Sections matter just for cutting sound. Clearing them makes createWriter write straight to the
  // output URL and addReframeAudio complete at once.
  if (!audio || audio->tracksWithMediaType(platform::media::MediaType::Audio).empty() || !(shift > 0)) {
    timeShiftRanges_.reset();
  }
}

std::optional<std::vector<TimeRange>> ZVSphericalStitcherExporter::timeShiftRangesFromMoments(
    const KeyframingPlayer::Moments* moments, const Time& startTime, const Time& endTime) {
  return ZVExportMomentSections::timeShiftRangesFromMoments(moments, startTime, endTime);
}

double ZVSphericalStitcherExporter::shiftedTimeInSecondsFromTimeShiftRanges(
    const std::optional<std::vector<TimeRange>>& ranges, const Time& totalDuration, bool repeatLastFrame) {
  return ZVExportMomentSections::shiftedTimeInSecondsFromTimeShiftRanges(ranges, totalDuration, repeatLastFrame);
}

// Without added frames each output frame needs its own source frame. With them, the output time is
// mapped to media time, and inside a moment a new frame is due only once that time passes the last
// texture's.
bool ZVSphericalStitcherExporter::needToFetchNewFrame() {
  if (!keyframingPlayer_ || exportShiftedFrames_ <= 0) return true;
  Time t, last;
  {
    // Both times are copied under one lock so they belong to the same frame. With a trim starting
    // at 3 s, output time 1 s asks the player about 4 s.
    std::lock_guard lock(mutex_);
    t = keyframingStartTimeShift_ + currentOutputSampleTime_;
    last = lastTextureSampleTime_;
  }
  const auto media = keyframingPlayer_->mediaTimeForTime(t);
  if (repeatLastFrame_ && allFramesProcessed()) return false;
  if (!media.insideMoment) return true;
  return media.mediaTime > last;
}

// Returns true when the current picture is to be shown again and a render step has been queued for
// it; before the first loop has started it returns false.
bool ZVSphericalStitcherExporter::repeatFrameCheck() {
  bool started;
  {
    std::lock_guard lock(mutex_);
    started = firstLoopStarted_;
  }
  if (!started || needToFetchNewFrame()) return false;
  // The queued block holds a weak pointer, so it does not keep a released exporter alive.
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
    if (const auto self = weak.lock()) self->renderLoopRenderStep();
  });
  return true;
}

std::shared_ptr<platform::media::URLAsset> ZVSphericalStitcherExporter::audioSourceAsset() const {
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  if (!video) return nullptr;
  // For a front and back pair the sound comes from the back file.
  if (video->frontURL() && video->backURL()) return video->backAsset();
  if (video->singleURL()) return video->singleAsset();
  if (video->stitchedURL()) return video->stitchedAsset();
  return nullptr;
}

void ZVSphericalStitcherExporter::addReframeAudio(const std::filesystem::path& writtenMovie,
                                                  std::function<void(platform::ErrorPtr)> completion) {
  // With no sections, completion runs synchronously, before this method returns.
  if (!timeShiftRanges_ || timeShiftRanges_->empty()) {
    completion(nullptr);
    return;
  }
  // The provider's asset keeps the tracks it found at set-up: the file is opened afresh, so a
  // source that lost its sound since then is told apart from a failed sound step.
  const auto loaded = audioSourceAsset();
  const auto source = loaded ? ZVMovieInput::openMovie(loaded->url()) : nullptr;
  const auto sourceTracks = source ? source->tracksWithMediaType(platform::media::MediaType::Audio)
                                   : std::vector<platform::media::AssetTrack>{};
  if (sourceTracks.empty()) {
    completion(makeError(215, "No audio track."));
    return;
  }
  // The picture of the written movie whole, the sound of each playing section in turn from the
  // source, at the section's start; the gaps stay silent.
  auto session = platform::media::AssetExportSession::passthrough(platform::URL::fileURL(outputURL_->path()));
  session->addVideoSegment(writtenMovie, TimeRange::make(Time::zero(), Time::positiveInfinity()), Time::zero());
  // The cursor walks through the source without gaps while section.start places the sound in the
  // output. With a clip start of 10 s and sections 0–2 s and 5–8 s, source 10–12 s lands at 0 and
  // 12–15 s at 5.
  Time cursor = outputClipTimeRange_.start.isNumeric() ? outputClipTimeRange_.start : Time::zero();
  for (const auto& section : *timeShiftRanges_) {
    session->addAudioSegment(source->url().path(), TimeRange::make(cursor, section.duration), section.start);
    cursor = cursor + section.duration;
  }
  session->exportAsynchronously([completion = std::move(completion)](platform::ErrorPtr error) { completion(error); });
}
