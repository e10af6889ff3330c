// Director-track recording of the spherical player view: where the camera looks, recorded as
// motion segments while the user watches, saved as a motion-map archive; and the one-segment
// track of a reframe photo. Start and stop run on the main thread; the segments are replaced and
// read only on their queue, since the motion-track update may append from any thread.
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVDirectorTrackRecording.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"

namespace fs = std::filesystem;
using Recording = ZVDirectorTrackRecording;
using Segments = std::vector<std::shared_ptr<MotionSegment>>;

namespace {

constexpr std::string_view kRecordingErrorDomain = "zvSphericalPlayerView";
constexpr int64_t kRecordingErrorCode = 105;

// Every failure here carries the same domain and code, so callers can tell two errors apart only
// by the description text.
platform::ErrorPtr recordingError(std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kRecordingErrorDomain), kRecordingErrorCode,
                               platform::Value(std::move(info)));
}

}  // namespace

// The status is stored before the delegate hears of it, so a delegate that reads it back sees the
// new value. The call is made directly on the caller's thread, and a delegate that is already gone
// is skipped.
void ZVSphericalPlayerView::setFramoraStatus(uint64_t status) {
  framoraStatus_ = status;
  if (const auto delegate = framoraDelegate_.lock()) delegate->framoraStatusChanged(status, nullptr);
}

// Copies the list on its queue, so the caller can walk it while new segments are appended. Only
// the list is copied: the segment objects stay shared. An empty optional means no list was set,
// which differs from a list with no segments.
std::optional<Segments> ZVSphericalPlayerView::motionSegments() {
  std::optional<Segments> copy;
  motionSegmentsQueue_->sync([&] { copy = motionSegments_; });
  return copy;
}

// Picks the file the track is named after: the stitched file if the asset is stitched, else the
// single file, else the back one. The extension stays in the result, so "/clips/a.mp4" gives
// "a.mp4". Without a URL the stem is empty.
std::string ZVSphericalPlayerView::directorTrackStem() const {
  const auto video = videoProvider();
  if (!video) return std::string(Recording::kPhotoVideoStem);
  const auto& url = video->assetIsStitched() ? video->stitchedURL()
                    : video->singleURL()     ? video->singleURL()
                                             : video->backURL();
  return url ? fs::path(url->path()).filename().string() : std::string();
}

std::shared_ptr<MotionMap> ZVSphericalPlayerView::directorTrackMap(std::optional<Segments> segments,
                                                                   const std::string& name, bool keyframing) const {
  // The stabilization the track was recorded over, so that a replay steadies it the same way.
  const uint64_t mode = currentStabilizationMode_;
  // Both sources may be filled here. The branches below choose by mode: 2 uses the file path,
  // other modes use the samples. With mode 0 or no video both stay empty.
  std::optional<std::string> filePath;
  std::optional<MotionMap::Samples> samples;
  if (mode != 0 && videoProvider()) {
    if (assetProvider_->stabilizationParser()) filePath = assetProvider_->stabilizationFilePath();
    if (const auto old = assetProvider_->oldStabilizationParser()) samples = old->stabilizationArray();
  }
  if (keyframing) {
    // Telemetry is asked first, so for such media the stabilization state is stored and the mode
    // is not consulted.
    if (doesCurrentPlayerUseZVMFStabilizationState())
      return MotionMap::initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(
          std::move(segments), currentZVMFStabilizationState_, keyframeModeAspectRatio_, name);
    if (mode == 2 && filePath)
      return MotionMap::initWithMotionSegmentsStabilizationFilePathKeyframingAspectRatio(
          std::move(segments), *filePath, keyframeModeAspectRatio_, name);
    // Mode 2 without a known file still takes the file-path form, with path and directory left
    // empty, so it does not fall through to the sample-array form below.
    if (mode == 2)
      return MotionMap::initWithMotionSegmentsStabilizationFilePathDirectoryKeyframingAspectRatio(
          std::move(segments), std::nullopt, std::nullopt, keyframeModeAspectRatio_, name);
    return MotionMap::initWithMotionSegmentsStabilizationArrayKeyframingAspectRatio(
        std::move(segments), std::move(samples), keyframeModeAspectRatio_, name);
  }
  // A recording made outside keyframing stores the aspect ratio and orientation of the recording
  // instead of the keyframe ratio, and does not look at the telemetry state.
  if (mode == 2 && filePath)
    return MotionMap::initWithMotionSegmentsStabilizationFilePath(std::move(segments), *filePath, framoraAspectRatio_,
                                                                  framoraIsPortrait_, name);
  if (mode == 2)
    return MotionMap::initWithMotionSegmentsStabilizationFilePathDirectory(
        std::move(segments), std::nullopt, std::nullopt, framoraAspectRatio_, framoraIsPortrait_, name);
  return MotionMap::initWithMotionSegmentsStabilizationArray(std::move(segments), std::move(samples),
                                                             framoraAspectRatio_, framoraIsPortrait_, name);
}

void ZVSphericalPlayerView::startRecordingWithPathToSaveDirectorTrack(const fs::path& folder,
                                                                      bool isPortraitOrientation) {
  // Only an idle view may start. Otherwise a second call would replace the folder, date and
  // segments of a track still being recorded or saved.
  if (framoraStatus_ != Recording::Idle) return;
  directoryPathForFile_ = folder;
  // Taken once at the start, because stopping builds both the file name and the map name from it.
  dateForFileName_ = std::chrono::system_clock::now();
  // The list becomes present but empty, which lets a stop without movement still write a file. It
  // is cleared before the status changes, so nothing that reacts to the new status meets old
  // segments.
  motionSegmentsQueue_->sync([&] {
    motionSegments_ = Segments{};
    framoraVideoFromPhotoStartTime_.reset();
  });
  framoraIsPortrait_ = isPortraitOrientation;
  setFramoraStatus(Recording::Recording);
}

void ZVSphericalPlayerView::stopRecording(StopRecordingCompletion completion) {
  const uint64_t status = framoraStatus_;
  // A stop is also valid once the end was reached. In other states the completion gets neither
  // path nor error, so a missing path alone does not mean failure.
  if (status != Recording::Recording && status != Recording::EndReached) {
    if (completion) completion(platform::Value(), std::nullopt, nullptr);
    return;
  }
  // While this status holds, both start and stop turn calls away, including calls the delegate
  // makes from its status callback.
  setFramoraStatus(Recording::Saving);
  const std::string stem = directorTrackStem();
  const fs::path url = directoryPathForFile_ / Recording::fileName(stem, dateForFileName_);
  std::optional<Segments> segments;
  // The file gets the segments present at this moment; later appends do not reach this copy.
  motionSegmentsQueue_->sync([&] {
    framoraVideoFromPhotoStartTime_.reset();
    segments = motionSegments_;
  });
  platform::ErrorPtr error;
  // An empty recording is still a track: the file says nothing was chosen.
  if (segments) {
    const auto map = directorTrackMap(std::move(segments), Recording::mapName(stem, dateForFileName_), false);
    error = map ? Recording::save(*map, url, kRecordingErrorDomain, kRecordingErrorCode)
                : recordingError("Failed to save director track");
  }
  // Idle is set before the completion runs, so the completion may start the next recording at
  // once. It gets either the path or the error, not both.
  setFramoraStatus(Recording::Idle);
  if (completion) completion(platform::Value(), error ? std::nullopt : std::optional<fs::path>(url), error);
}

void ZVSphericalPlayerView::takeReframePhotoWithWithPathToSaveDirectorTrack(const fs::path& folder,
                                                                           DirectorTrackCompletion completion) {
  if (!keyframeModeEnabled_) {
    if (completion) completion(std::nullopt, recordingError("Not in reframe mode."));
    return;
  }
  // The update below is expected to add one segment. Emptying the list first is what makes the
  // count check in the callback meaningful.
  motionSegmentsQueue_->sync([&] { motionSegments_ = Segments{}; });
  const auto [fov, rotation] = cameraView();
  // A weak reference keeps a pending update from prolonging the view's life. If the view is gone
  // by then, the map stays null and the completion gets an error.
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  updateMotionTrackWithFOV(fov, rotation, false, [weak, folder, completion] {
    // The map takes the view's settings here, on the caller's thread; only the write moves off it.
    std::shared_ptr<MotionMap> map;
    if (const auto self = weak.lock()) {
      // Any count other than one leaves the map null and ends in the error below.
      const std::optional<Segments> segments = self->motionSegments();
      if (segments && segments->size() == 1)
        map = self->directorTrackMap(segments, std::string(Recording::kPhotoMapName), true);
    }
    ZVSphericalUtilities::executeBlockOnBackgroundThread([map, folder, completion] {
      std::optional<fs::path> url;
      if (map) {
        const fs::path path = folder / Recording::fileName(Recording::kPhotoStem, std::chrono::system_clock::now());
        // A null result from save means success, so the path is reported only once the file is
        // written.
        if (!Recording::save(*map, path, kRecordingErrorDomain, kRecordingErrorCode)) url = path;
      }
      // The completion is optional, and the file is written without it too. When present it runs
      // on the background thread, unlike the early error above, which is reported on the caller's
      // thread.
      if (!completion) return;
      if (url)
        completion(url, nullptr);
      else
        completion(std::nullopt, recordingError("Failed to save director track"));
    });
  });
}
