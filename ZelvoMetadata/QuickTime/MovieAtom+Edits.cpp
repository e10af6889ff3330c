// Edits of the movie atom: codec configurations, sample tables, the time-code description and the
// user data. Each first finds its track (kAtomNotFound when there is none) and changes nothing
// when a lookup fails before its edit.

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"

namespace MovaraQuickTime64Atom {

namespace {

constexpr FourCC kVide = MakeFourCC("vide");
constexpr FourCC kSoun = MakeFourCC("soun");

// The default description a setter adds to an empty sample description atom.
std::unique_ptr<Atom> DefaultDescription(FourCC subtype) {
  // Whatever is not video is treated as sound in these four helpers, so callers must pass kVide or
  // kSoun.
  if (subtype == kVide) return std::make_unique<VideoSampleDescription>(MakeFourCC("avc1"));
  return std::make_unique<SoundSampleDescription>(MakeFourCC("mp4a"));
}

std::unique_ptr<MediaInformationAtom> DefaultMediaInformation(FourCC subtype) {
  if (subtype == kVide) return VideoMediaInformationAtom::CreateDefault();
  return SoundMediaInformationAtom::CreateDefault();
}

// Answers false for a null `minf` too, since the cast of a null pointer is null.
bool IsMediaInformationOf(FourCC subtype, const MediaInformationAtom* minf) {
  if (subtype == kVide) return dynamic_cast<const VideoMediaInformationAtom*>(minf) != nullptr;
  return dynamic_cast<const SoundMediaInformationAtom*>(minf) != nullptr;
}

bool IsDescriptionOf(FourCC subtype, const Atom* entry) {
  if (subtype == kVide) return dynamic_cast<const VideoSampleDescription*>(entry) != nullptr;
  return dynamic_cast<const SoundSampleDescription*>(entry) != nullptr;
}

}  // namespace

// Walks from the track down to its first sample description, filling gaps with defaults, and swaps
// the child of type T there. An existing part of the wrong kind ends the walk with kAtomMissing
// rather than being replaced. The atom is cloned, so the caller keeps its own.
template <class T>
uint32_t MovieAtom::SetCodecConfiguration(FourCC subtype, const T* atom, uint32_t n, bool removeOnNull) {
  TrackAtom* track = TrackOfType(subtype, n);
  if (!track || !track->Media()) return kAtomNotFound;
  // Checked before anything is created. Only SetSA3DAtom passes removeOnNull, so for the other
  // setters a null atom is an error and not a removal.
  if (!atom && !removeOnNull) return kAtomNotFound;
  // 1. The media information, made when missing.
  MediaInformationAtom* minf = track->Media()->MediaInformation();
  if (minf) {
    // Both the recorded media type and the class must agree, as either could differ from what the
    // track's handler says.
    if (minf->MediaType() != subtype || !IsMediaInformationOf(subtype, minf)) return kAtomMissing;
  } else {
    minf = track->Media()->SetMediaInformation(DefaultMediaInformation(subtype));
  }
  // 2. Its sample table, made when missing.
  SampleTableAtom* table = minf->EnsureSampleTable();
  // 3. The first sample description, made when the list is empty.
  SampleDescriptionAtom* stsd = table->SampleDescription();
  if (!stsd) stsd = static_cast<SampleDescriptionAtom*>(table->InsertChildAfter(0, std::make_unique<SampleDescriptionAtom>(subtype)));
  if (stsd->MediaType() != subtype) return kAtomMissing;
  Atom* entry = stsd->FirstEntry();
  // The class check has to come before the cast to ContainerAtom below, because an entry may also
  // be some other kind of atom.
  if (entry && !IsDescriptionOf(subtype, entry)) return kAtomMissing;
  if (!entry) entry = stsd->AppendChild(DefaultDescription(subtype));
  auto* description = static_cast<ContainerAtom*>(entry);
  // 4. The new child replaces the old one, and a raw child of that code read from a file.
  description->RemoveChildren(T::kAtomType);
  // The old child is already gone here, so an atom with an empty payload acts as a removal, even
  // for setters that refuse null.
  if (!atom || atom->Payload().empty()) return kAtomOK;
  description->AppendChild(atom->Clone());
  return kAtomOK;
}

uint32_t MovieAtom::SetAVCCAtom(const AVCCAtom* atom, uint32_t n) { return SetCodecConfiguration(kVide, atom, n, false); }
uint32_t MovieAtom::SetHVCCAtom(const HVCCAtom* atom, uint32_t n) { return SetCodecConfiguration(kVide, atom, n, false); }
uint32_t MovieAtom::SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom* atom, uint32_t n) {
  return SetCodecConfiguration(kSoun, atom, n, false);
}
uint32_t MovieAtom::SetSA3DAtom(const SA3DAtom* atom, uint32_t n) { return SetCodecConfiguration(kSoun, atom, n, true); }

uint32_t MovieAtom::SetColorParameterType(FourCC type, uint32_t n) {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  VideoSampleDescription* d = nullptr;
  // A missing track was answered above, so each failure left, wrong media included, becomes
  // kAtomMissing.
  if (FirstDescription(kVide, n, d)) return kAtomMissing;
  d->SetColorParameterType(type);
  return kAtomOK;
}

namespace {

// The n-th video track's sample table for a table edit: null (and nothing to do) without media
// information.
SampleTableAtom* TableForEdit(TrackAtom* track) {
  auto* minf = track->MediaInformation();
  // A missing sample table is created, so null means just that the track has no media information.
  // The table setters below then change nothing and still answer kAtomOK.
  return minf ? minf->EnsureSampleTable() : nullptr;
}

// Finds the table by its class or appends an empty one. The sample table owns the result, so the
// reference must not outlive it.
template <class Table>
Table& EnsureTable(SampleTableAtom& table) {
  if (auto* existing = table.Find<Table>()) return *existing;
  return *static_cast<Table*>(table.AppendChild(std::make_unique<Table>()));
}

}  // namespace

// Replaces the whole list. The set hands over its numbers ascending and without duplicates, so 61,
// 1, 31 is stored as 1, 31, 61.
uint32_t MovieAtom::SetContentsOfSyncSampleTable(const std::set<uint32_t>& samples, uint32_t n) {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  if (auto* table = TableForEdit(track)) EnsureTable<SyncSampleAtom>(*table).sampleNumbers.assign(samples.begin(), samples.end());
  return kAtomOK;
}

uint32_t MovieAtom::SetContentsOfSampleDependenciesTable(const std::vector<uint8_t>& dependencies, uint32_t n) {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  if (auto* table = TableForEdit(track)) EnsureTable<SampleDependencyAtom>(*table).dependencies = dependencies;
  return kAtomOK;
}

uint32_t MovieAtom::SetContentsOfCompositionOffsetTable(const std::vector<CompositionOffsetEntry>& entries, uint32_t n) {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  if (auto* table = TableForEdit(track)) EnsureTable<CompositionOffsetAtom>(*table).SetEntries(entries);
  return kAtomOK;
}

uint32_t MovieAtom::SetContentsOfTimeToSampleTable(const std::vector<TimeToSampleEntry>& entries, uint32_t n) {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  if (auto* table = TableForEdit(track)) EnsureTable<TimeToSampleAtom>(*table).SetEntries(entries);
  return kAtomOK;
}

uint32_t MovieAtom::SetVideoTimeCodeReelName(const char* name) {
  TimeCodeSampleDescription* d = nullptr;
  uint32_t global = 0;
  // TimeCodeDescription repeats this lookup, but asking first keeps the status of a missing track
  // apart from a missing description, which becomes kAtomWrongMedia. The index itself is not used.
  if (uint32_t status = GetVideoTimeCodeTrackIndex(&global)) return status;
  if (TimeCodeDescription(d)) return kAtomWrongMedia;
  d->SetReelName(name);
  return kAtomOK;
}

bool MovieAtom::IsVideoTimeCodeDropFrame() const {
  TimeCodeSampleDescription* d = nullptr;
  // A status of 0 means found, so the flag is read only once `d` is set. Without a time-code
  // description the answer is false.
  return !TimeCodeDescription(d) && (d->flags & TimeCodeSampleDescription::kDropFrame) != 0;
}

void MovieAtom::SetVideoTimeCodeDropFrameTimeCode() {
  TimeCodeSampleDescription* d = nullptr;
  // Does nothing when there is no time-code description, and the caller is not told.
  if (!TimeCodeDescription(d)) d->flags |= TimeCodeSampleDescription::kDropFrame;
}

void MovieAtom::ClearVideoTimeCodeDropFrameTimeCode() {
  TimeCodeSampleDescription* d = nullptr;
  // Clears this one bit and leaves the other flags as they were.
  if (!TimeCodeDescription(d)) d->flags &= ~TimeCodeSampleDescription::kDropFrame;
}

// Stores a copy, so the caller keeps `userData`. Null removes the user data from the movie.
void MovieAtom::SetUserDataAtom(const UserDataAtom* userData) {
  if (!userData) {
    RemoveChildren(MakeFourCC("udta"));
    return;
  }
  ReplaceChild(std::make_unique<UserDataAtom>(*userData));
}

}  // namespace MovaraQuickTime64Atom
