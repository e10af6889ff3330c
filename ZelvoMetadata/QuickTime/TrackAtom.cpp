/*
 * Answers questions about a track and completes its edit, durations and time scales through its
 * child atoms. The video and telemetry finalizers take the sample count from the media
 * information, so the sample table has to be filled before they run. They set the edit first and
 * then the media and track headers; steps done before a failure are not undone.
 */
#include "ZelvoMetadata/QuickTime/TrackAtom.h"

#include <algorithm>
#include <cstdint>

namespace MovaraQuickTime64Atom {

EditAtom* TrackAtom::EnsureEdit() {
  if (auto* edit = Edit()) return edit;
  return static_cast<EditAtom*>(InsertChildAfter(MakeFourCC("tkhd"), std::make_unique<EditAtom>()));
}

FourCC TrackAtom::HandlerSubtype() const {
  auto* media = Media();
  auto* handler = media ? media->Handler() : nullptr;
  return handler ? handler->ComponentSubtype() : 0;
}

uint32_t TrackAtom::GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale) const {
  auto* minf = MediaInformation();
  auto* header = Media() ? Media()->MediaHeader() : nullptr;
  if (!minf || !header) return kAtomMissing;
  uint32_t count = 0;
  // Catching a zero count here also protects the division below.
  if (minf->GetSampleCount(count) || count == 0) return kAtomMissing;
  // A media header whose duration per sample does not fit is not one of a real track.
  const uint64_t perSample = header->duration / count;
  if (perSample > UINT32_MAX) return kAtomMissing;
  // The division drops any remainder: a duration of 30031 over 30 samples gives 1001. Either
  // output may be null.
  if (frameDuration) *frameDuration = static_cast<uint32_t>(perSample);
  if (timeScale) *timeScale = header->timeScale;
  return kAtomOK;
}

// out missing → 2; no edit atom → 0 with result 0; an edit atom without a list → 0 with result 2;
// an empty list → 0 with result 1; otherwise the first non-empty edit's media time, or 0.
uint32_t TrackAtom::GetMediaStart(uint32_t* mediaStart) const {
  if (!mediaStart) return kAtomMissing;
  *mediaStart = 0;
  auto* edit = Edit();
  if (!edit) return kAtomOK;
  auto* list = edit->EditList();
  if (!list) return kAtomMissing;
  if (list->Entries().empty()) return kAtomNotFound;
  for (const auto& entry : list->Entries()) {
    // An empty edit has no place in the media, so the search moves on to the next one.
    if (entry.mediaTime != -1) {
      *mediaStart = static_cast<uint32_t>(entry.mediaTime);
      break;
    }
  }
  return kAtomOK;
}

bool TrackAtom::EditMediaTime(double seconds, uint32_t timeScale, int64_t* units) {
  // The added half makes the later truncation round to nearest: 33.6 units become 34.1 and then
  // 34.
  const double value = static_cast<double>(timeScale) * seconds + 0.5;
  // The negated comparisons also reject NaN, which fails every ordered comparison. The limit lies
  // just under the largest int64_t, so the cast cannot overflow.
  if (!(seconds >= 0) || !(value < 9.2e18)) return false;
  *units = static_cast<int64_t>(value);
  return true;
}

// 300 samples of 1001 at time scale 30000 total 300300. An offset of 2 seconds with no duration
// gives media time 60000 and an edit of 240300; with a duration of 5 seconds the edit lasts 150000
// and the offset is not taken off it.
uint32_t TrackAtom::FinalizeVideo(uint32_t frameDuration, uint32_t timeScale, double offsetSeconds,
                                  double durationSeconds) {
  auto* minf = MediaInformation();
  if (!minf) return kAtomMissing;
  uint32_t count = 0;
  if (uint32_t status = minf->GetSampleCount(count)) return status;
  uint64_t total = uint64_t{frameDuration} * count;
  // Samples of different durations (a variable frame rate) last what their table says.
  if (auto* table = minf->SampleTable(); table && table->TimeToSample() && table->TimeToSample()->Entries().size() > 1) {
    total = 0;
    for (const auto& entry : table->TimeToSample()->Entries()) total += uint64_t{entry.count} * entry.duration;
  }
  uint64_t editDuration = total;
  // The window never outlasts the samples.
  if (durationSeconds > 0) editDuration = std::min(static_cast<uint64_t>(timeScale * durationSeconds), total);
  EditAtom* edit = EnsureEdit();
  int64_t mediaTime = 0;
  if (offsetSeconds != 0) {
    if (!EditMediaTime(offsetSeconds, timeScale, &mediaTime)) return kAtomBadArgument;
    // The comparison keeps the unsigned subtraction from wrapping below zero.
    if (durationSeconds == 0 && editDuration > static_cast<uint64_t>(mediaTime)) editDuration -= static_cast<uint64_t>(mediaTime);
  }
  if (uint32_t status = edit->SetDuration(editDuration, mediaTime)) return status;
  // Media() cannot be null here, since the media information was reached through it. The media
  // header gets the length of all samples, the track header only that of the edit.
  if (auto* header = Media()->MediaHeader()) {
    header->duration = total;
    header->timeScale = timeScale;
  }
  if (auto* header = TrackHeader()) header->duration = editDuration;
  return kAtomOK;
}

uint32_t TrackAtom::FinalizeTimeCode(uint32_t timeScale, uint64_t duration) {
  auto* media = Media();
  if (!media || !media->Handler()) return kAtomMissing;
  // Other handlers are turned away before anything in the track changes.
  if (media->Handler()->ComponentSubtype() != MakeFourCC("tmcd")) return kAtomNotApplicable;
  // An edit that already exists is kept as it is; only a newly added one is given the duration.
  if (!Edit()) EnsureEdit()->SetDuration(duration);
  if (uint32_t status = media->FinalizeTimeCode(duration)) return status;
  if (auto* header = TrackHeader()) header->duration = duration;
  if (auto* header = media->MediaHeader()) header->timeScale = timeScale;
  return kAtomOK;
}

// Unlike the video path, the edit duration is taken as given and not limited to the samples. The
// media duration is the product of sample duration and count: 30 samples of 1001 give 30030.
uint32_t TrackAtom::FinalizeZelvoMetadataTelemetry(uint32_t, uint32_t sampleDuration, uint32_t timeScale,
                                                   uint64_t editDuration, double offsetSeconds) {
  auto* minf = MediaInformation();
  if (!minf) return kAtomMissing;
  uint32_t count = 0;
  if (uint32_t status = minf->GetSampleCount(count)) return status;
  int64_t mediaTime = 0;
  // Tested before EnsureEdit, so a bad offset does not add an edit to the track.
  if (offsetSeconds != 0 && !EditMediaTime(offsetSeconds, timeScale, &mediaTime)) return kAtomBadArgument;
  if (uint32_t status = EnsureEdit()->SetDuration(editDuration, mediaTime)) return status;
  if (auto* header = Media()->MediaHeader()) {
    header->duration = uint64_t{sampleDuration} * count;
    header->timeScale = timeScale;
  }
  if (auto* header = TrackHeader()) header->duration = editDuration;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
