#pragma once
// 'trak': one track: its header, edits, references and media.

#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/EditAtom.h"
#include "ZelvoMetadata/QuickTime/MediaAtom.h"
#include "ZelvoMetadata/QuickTime/TrackHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/TrackReferenceAtom.h"

namespace MovaraQuickTime64Atom {

class TrackAtom : public ContainerAtom {
 public:
  TrackAtom() : ContainerAtom(MakeFourCC("trak")) {}
  TrackAtom(const TrackAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TrackAtom>(*this); }

  TrackHeaderAtom* TrackHeader() const { return Find<TrackHeaderAtom>(); }
  EditAtom* Edit() const { return Find<EditAtom>(); }
  // Adds an empty 'edts' (after the track header) when there is none.
  EditAtom* EnsureEdit();
  TrackReferenceAtom* TrackReference() const { return Find<TrackReferenceAtom>(); }
  MediaAtom* Media() const { return Find<MediaAtom>(); }
  MediaInformationAtom* MediaInformation() const { return Media() ? Media()->MediaInformation() : nullptr; }
  // The media handler's subtype; 0 for a track without one.
  FourCC HandlerSubtype() const;

  // Frame duration = media duration ÷ sample count, and the media time scale. kAtomMissing without
  // media information or samples.
  uint32_t GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale) const;
  // The media time of the first edit that is not empty (−1); see the result codes in the source.
  uint32_t GetMediaStart(uint32_t* mediaStart) const;

  // The video track's edit, durations and time scale from its samples and the wanted window.
  // An edit's media time of `seconds` in `timeScale` units, rounded; false for a time before the
  // media (negative), not a number, or past what an edit list holds.
  static bool EditMediaTime(double seconds, uint32_t timeScale, int64_t* units);
  uint32_t FinalizeVideo(uint32_t frameDuration, uint32_t timeScale, double offsetSeconds, double durationSeconds);
  uint32_t FinalizeTimeCode(uint32_t timeScale, uint64_t duration);
  // The telemetry track's edit, durations and time scale (the movie time scale is not used).
  uint32_t FinalizeZelvoMetadataTelemetry(uint32_t movieTimeScale, uint32_t sampleDuration, uint32_t timeScale,
                                          uint64_t editDuration, double offsetSeconds);
};

}  // namespace MovaraQuickTime64Atom
