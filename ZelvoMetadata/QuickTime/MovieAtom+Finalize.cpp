// Finalization of a movie being written: durations, time scales and the single edit of each
// track from its samples and the wanted window (offset and duration in seconds; a duration of 0
// keeps everything).

#include "ZelvoMetadata/QuickTime/MovieAtom.h"

namespace MovaraQuickTime64Atom {

// Finalizes each video track first and writes the movie header last, so a failing track ends the
// call before the header changes. Tracks of other kinds are skipped.
uint32_t MovieAtom::FinalizeVideo(uint32_t frameDuration, uint32_t timeScale, double offsetSeconds, double durationSeconds) {
  auto tracks = Tracks();
  if (tracks.empty()) return kAtomWrongMedia;
  bool anyVideo = false;
  uint32_t lastCount = 0;
  for (auto* track : tracks) {
    if (track->HandlerSubtype() != MakeFourCC("vide")) continue;
    if (uint32_t status = track->FinalizeVideo(frameDuration, timeScale, offsetSeconds, durationSeconds)) return status;
    auto* minf = track->MediaInformation();
    if (!minf || minf->GetSampleCount(lastCount)) return kAtomMissing;
    anyVideo = true;
  }
  if (!anyVideo) return kAtomWrongMedia;
  auto* header = MovieHeader();
  header->timeScale = timeScale;
  if (durationSeconds > 0) {
    header->duration = static_cast<uint64_t>(timeScale * durationSeconds);
  } else {
    uint64_t total = uint64_t{frameDuration} * lastCount;
    uint64_t offset = static_cast<uint64_t>(offsetSeconds * timeScale);
    // 300 frames of 1001 at time scale 30000 total 300300; an offset of 2 seconds takes off 60000
    // and leaves 240300. An offset at or past the end is not subtracted, which also keeps the
    // unsigned difference from wrapping.
    header->duration = offset < total ? total - offset : total;
  }
  return kAtomOK;
}

uint32_t MovieAtom::FinalizeVideoTimeCode(uint32_t timeScale, uint64_t duration) {
  uint32_t global = 0;
  if (uint32_t status = GetVideoTimeCodeTrackIndex(&global)) return status;
  return TrackAt(global)->FinalizeTimeCode(timeScale, duration);
}

uint32_t MovieAtom::FinalizeZelvoMetadata(uint32_t n, uint32_t sampleDuration, uint32_t timeScale, double offsetSeconds,
                                          double durationSeconds) {
  auto tracks = Tracks();
  if (tracks.empty()) return kAtomMissing;
  TrackAtom* track = TrackOfType(MakeFourCC("meta"), n);
  if (!track || !track->MediaInformation()) return kAtomMissing;
  uint32_t count = 0;
  if (uint32_t status = track->MediaInformation()->GetSampleCount(count)) return status;
  auto* header = MovieHeader();
  // The header is filled in here only when telemetry is the first track and the header still lacks
  // a time scale or duration. Otherwise its values stand.
  if (track == tracks.front() && (header->timeScale == 0 || header->duration == 0)) {
    header->timeScale = timeScale;
    header->duration = uint64_t{sampleDuration} * count;
  }
  // Read after the block above, which may just have set it.
  uint32_t movieScale = header->timeScale;
  // Ten samples of 500 at time scale 1000 last 5 seconds, or 3000 units at a movie scale of 600. A
  // wanted duration of 2 seconds then limits the edit to 1200. A time scale of 0 gives 0 instead
  // of a division by zero.
  double seconds = timeScale ? static_cast<double>(sampleDuration) / timeScale * count : 0;
  uint64_t editDuration = static_cast<uint64_t>(seconds * movieScale);
  if (durationSeconds > 0) editDuration = std::min(editDuration, static_cast<uint64_t>(movieScale * durationSeconds));
  return track->FinalizeZelvoMetadataTelemetry(movieScale, sampleDuration, timeScale, editDuration, offsetSeconds);
}

}  // namespace MovaraQuickTime64Atom
