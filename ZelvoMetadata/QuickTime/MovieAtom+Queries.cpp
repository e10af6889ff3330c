// The movie atom's property queries: one property of one track's headers, sample description or
// sample tables, and what each answers when that part is missing.

#include <cstring>

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "ZelvoMetadata/QuickTime/ZelvoMetaDataHandlerName.h"

namespace MovaraQuickTime64Atom {

namespace {

constexpr FourCC kVide = MakeFourCC("vide");
constexpr FourCC kSoun = MakeFourCC("soun");
constexpr FourCC kMeta = MakeFourCC("meta");

// Pairs a sample description class with the media information class that must hold it. The general
// form has no body, so FirstDescription compiles only for the two pairs below.
template <class Description>
struct MediaOf;
template <>
struct MediaOf<VideoSampleDescription> {
  using Type = VideoMediaInformationAtom;
};
template <>
struct MediaOf<SoundSampleDescription> {
  using Type = SoundMediaInformationAtom;
};

// Accepts a null track and creates nothing, so a query leaves the movie as it was. Null stands for
// a missing track, media information or table alike.
SampleTableAtom* TableOf(const TrackAtom* track) {
  auto* minf = track ? track->MediaInformation() : nullptr;
  return minf ? minf->SampleTable() : nullptr;
}

// A child atom's payload into the caller's buffer, or only its size.
uint32_t CopyExtension(const ContainerAtom& description, FourCC type, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  // Only a child kept as raw bytes qualifies. One that is held as a class of its own answers
  // kAtomNotFound even though it is there.
  auto* child = dynamic_cast<UnparsedAtom*>(description.FindChild(type));
  if (!child || !size) return kAtomNotFound;
  uint64_t length = child->Payload().size();
  if (length > UINT32_MAX) return kAtomUnsupported;
  // A caller can pass a null buffer to learn the size, then call again with room for it. For a
  // 40-byte payload a capacity of 32 answers kAtomNotFound and leaves `*size` unset.
  if (buffer) {
    if (capacity < length) return kAtomNotFound;
    std::memcpy(buffer, child->Payload().data(), length);
  }
  *size = static_cast<uint32_t>(length);
  return kAtomOK;
}

}  // namespace

// Three statuses tell the failures apart: kAtomNotFound for no such track, kAtomWrongMedia for
// media information that is absent or of another class, and kAtomMissing for anything lacking
// below it. The pointer handed out leads into the atom tree, so setters edit the movie through it,
// and it is valid only while that entry exists.
template <class Description>
uint32_t MovieAtom::FirstDescription(FourCC subtype, uint32_t n, Description*& description) const {
  TrackAtom* track = TrackOfType(subtype, n);
  if (!track) return kAtomNotFound;
  auto* minf = dynamic_cast<typename MediaOf<Description>::Type*>(track->MediaInformation());
  if (!minf) return kAtomWrongMedia;
  auto* table = minf->SampleTable();
  auto* stsd = table ? table->SampleDescription() : nullptr;
  // Reached only past the media check, so on the earlier failures `description` keeps the caller's
  // value. Callers start it at null.
  description = stsd ? dynamic_cast<Description*>(stsd->FirstEntry()) : nullptr;
  return description ? kAtomOK : kAtomMissing;
}

// The template's body is visible in this source file alone. These instantiations let other
// sources, such as the movie's edit methods, link against it.
template uint32_t MovieAtom::FirstDescription<VideoSampleDescription>(FourCC, uint32_t, VideoSampleDescription*&) const;
template uint32_t MovieAtom::FirstDescription<SoundSampleDescription>(FourCC, uint32_t, SoundSampleDescription*&) const;

// Its statuses run differently from FirstDescription: unsuitable media information is
// kAtomMissing, and a missing description is kAtomWrongMedia. Callers translate them where they
// need to.
uint32_t MovieAtom::TimeCodeDescription(TimeCodeSampleDescription*& description, TrackAtom** trackOut) const {
  uint32_t global = 0;
  if (uint32_t status = GetVideoTimeCodeTrackIndex(&global)) return status;
  TrackAtom* track = TrackAt(global);
  auto* minf = dynamic_cast<BaseMediaInformationAtom*>(track->MediaInformation());
  if (!minf) return kAtomMissing;
  auto* table = minf->SampleTable();
  auto* stsd = table ? table->SampleDescription() : nullptr;
  description = stsd ? dynamic_cast<TimeCodeSampleDescription*>(stsd->FirstEntry()) : nullptr;
  if (!description) return kAtomWrongMedia;
  // Written on success only, and optional.
  if (trackOut) *trackOut = track;
  return kAtomOK;
}

// --- Video.

uint32_t MovieAtom::GetNumberOfFrames(uint32_t* count, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  // A null result pointer gets the same answer as a missing track.
  if (!track || !count) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table) return kAtomMissing;
  return table->GetSampleCount(*count);
}

uint32_t MovieAtom::GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  return track->GetVideoFrameRate(frameDuration, timeScale);
}

uint32_t MovieAtom::GetFrameDimensions(uint32_t* width, uint32_t* height, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  // Absent or unsuitable media information is reported as kAtomMissing here and in the aspect
  // ratio, bit depth, codec type and colour queries. The vendor, version and name queries pass
  // kAtomWrongMedia through.
  if (status) return status == kAtomWrongMedia ? kAtomMissing : status;
  if (width) *width = d->width;
  if (height) *height = d->height;
  return kAtomOK;
}

uint32_t MovieAtom::GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  if (status) return status == kAtomWrongMedia ? kAtomMissing : status;
  // Both start at 1, so square pixels are the answer for whatever PixelSpacing leaves unset.
  uint32_t h = 1, v = 1;
  d->PixelSpacing(h, v);
  if (horizontal) *horizontal = h;
  if (vertical) *vertical = v;
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoBitDepth(uint16_t* depth, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  if (status) return status == kAtomWrongMedia ? kAtomMissing : status;
  if (depth) *depth = d->depth;
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoCodecType(uint32_t* type, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  if (status) return status == kAtomWrongMedia ? kAtomMissing : status;
  if (type) *type = d->DataFormat();
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoCodecVendorType(uint32_t* vendor, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  // The status goes out untranslated, so a caller can see kAtomWrongMedia from this query and from
  // the version and name queries after it.
  if (uint32_t status = FirstDescription(kVide, n, d)) return status;
  if (vendor) *vendor = d->vendor;
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoCodecVersion(uint16_t* version, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  if (uint32_t status = FirstDescription(kVide, n, d)) return status;
  if (version) *version = d->version;
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoCodecName(char* buffer32, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  if (uint32_t status = FirstDescription(kVide, n, d)) return status;
  // Tested after the lookup, so a missing track or description is reported ahead of a null buffer.
  if (!buffer32) return kAtomNotFound;
  // The buffer must hold 32 bytes. All are cleared and at most 31 copied, so the text ends in a
  // NUL; a 40-character name keeps its first 31.
  std::memset(buffer32, 0, 32);
  std::string name = d->CompressorName();
  std::memcpy(buffer32, name.data(), std::min<size_t>(name.size(), 31));
  return kAtomOK;
}

uint32_t MovieAtom::GetVideoMediaStart(uint32_t* mediaStart, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track) return kAtomNotFound;
  return track->GetMediaStart(mediaStart);
}

uint32_t MovieAtom::GetColorParameterType(uint32_t* type, uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  if (status) return status == kAtomWrongMedia ? kAtomMissing : status;
  FourCC colour = d->ColorParameterType();
  // A type of 0 counts as no colour information, and `*type` is left alone.
  if (colour == 0) return kAtomMissing;
  if (type) *type = colour;
  return kAtomOK;
}

uint32_t MovieAtom::GetImageDescriptionExtension(FourCC type, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                                                 uint32_t n) const {
  VideoSampleDescription* d = nullptr;
  uint32_t status = FirstDescription(kVide, n, d);
  // Keeps a missing track distinct and folds the other failures into kAtomMissing. A kAtomNotFound
  // can still come from CopyExtension, when the extension is absent or the buffer too small.
  if (status == kAtomNotFound) return status;
  if (status) return kAtomMissing;
  return CopyExtension(*d, type, buffer, capacity, size);
}

uint32_t MovieAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>* samples, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !samples) return kAtomNotFound;
  auto* table = TableOf(track);
  // Adds to the caller's set instead of replacing it, so numbers already there stay. Without a
  // table the answer is still kAtomOK and the set is unchanged.
  if (table && table->SyncSamples()) samples->insert(table->SyncSamples()->sampleNumbers.begin(), table->SyncSamples()->sampleNumbers.end());
  return kAtomOK;
}

uint32_t MovieAtom::GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !entries) return kAtomNotFound;
  auto* table = TableOf(track);
  // Replaces the caller's entries only when the table exists. As the status is kAtomOK either way,
  // pass an empty vector to notice a missing table. The dependency and time-to-sample queries
  // below work the same way.
  if (table && table->CompositionOffsets()) *entries = table->CompositionOffsets()->Entries();
  return kAtomOK;
}

uint32_t MovieAtom::GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* dependencies, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !dependencies) return kAtomNotFound;
  auto* table = TableOf(track);
  if (table && table->SampleDependencies()) *dependencies = table->SampleDependencies()->dependencies;
  return kAtomOK;
}

uint32_t MovieAtom::GetContentsOfTimeToSampleTable(std::vector<TimeToSampleEntry>* entries, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !entries) return kAtomNotFound;
  auto* table = TableOf(track);
  if (table && table->TimeToSample()) *entries = table->TimeToSample()->Entries();
  return kAtomOK;
}

uint32_t MovieAtom::SampleTime(uint64_t sampleIndex, uint64_t* time, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !time) return kAtomNotFound;
  auto* table = TableOf(track);
  // Unlike the query for the table's contents, a missing time-to-sample table is an error here,
  // since no time can be worked out without it.
  if (!table || !table->TimeToSample()) return kAtomMissing;
  return table->TimeToSample()->SampleTime(sampleIndex, *time);
}

// The reverse of SampleTime: from a time to the sample, through the same table.
uint32_t MovieAtom::SampleIndex(uint64_t time, uint64_t* sampleIndex, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !sampleIndex) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table || !table->TimeToSample()) return kAtomMissing;
  return table->TimeToSample()->SampleIndex(time, *sampleIndex);
}

uint32_t MovieAtom::SampleDuration(uint64_t sampleIndex, uint32_t* duration, uint32_t n) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !duration) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table || !table->TimeToSample()) return kAtomMissing;
  return table->TimeToSample()->SampleDuration(sampleIndex, *duration);
}

// The track number follows the sample index here, while the sound and telemetry versions take it
// first. Both are integers, so swapped arguments would still compile.
uint32_t MovieAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t sampleIndex, uint32_t n, uint64_t* offset,
                                                                      uint32_t* size) const {
  TrackAtom* track = TrackOfType(kVide, n);
  if (!track || !offset || !size) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table) return kAtomMissing;
  return table->GetSampleRetrievalInformation(sampleIndex, *offset, *size);
}

// --- Sound.

uint32_t MovieAtom::GetAudioTimeScale(uint32_t* timeScale, uint32_t n) const {
  uint32_t global = 0;
  // Success must mean a track that has media, as neither is tested again before the header is
  // fetched. The sound queries below rest on the same mapping.
  if (uint32_t status = MapAudioTrackIndexToGlobalTrackIndex(n, &global)) return status;
  if (!timeScale) return kAtomNotFound;
  auto* header = TrackAt(global)->Media()->MediaHeader();
  if (!header) return kAtomMissing;
  *timeScale = header->timeScale;
  return kAtomOK;
}

uint32_t MovieAtom::GetAudioDuration(uint32_t* duration, uint32_t n) const {
  uint32_t global = 0;
  if (uint32_t status = MapAudioTrackIndexToGlobalTrackIndex(n, &global)) return status;
  auto* header = TrackAt(global)->Media()->MediaHeader();
  // A null result pointer answers kAtomMissing here, where GetAudioTimeScale answers
  // kAtomNotFound.
  if (!header || !duration) return kAtomMissing;
  *duration = static_cast<uint32_t>(header->duration);
  return kAtomOK;
}

uint32_t MovieAtom::GetAudioTrackDuration(uint32_t* duration, uint32_t n) const {
  uint32_t global = 0;
  if (uint32_t status = MapAudioTrackIndexToGlobalTrackIndex(n, &global)) return status;
  // This is the track header's duration, counted in the movie's time scale. GetAudioDuration reads
  // the media header, which counts in the media's own.
  auto* header = TrackAt(global)->TrackHeader();
  if (!header || !duration) return kAtomMissing;
  *duration = static_cast<uint32_t>(header->duration);
  return kAtomOK;
}

uint32_t MovieAtom::GetAudioMediaStart(uint32_t* mediaStart, uint32_t n) const {
  uint32_t global = 0;
  if (uint32_t status = MapAudioTrackIndexToGlobalTrackIndex(n, &global)) return status;
  return TrackAt(global)->GetMediaStart(mediaStart);
}

// Defines one sound query that evaluates `Expression` on the track's first sound description. The
// track mapping is checked first and its status returned as is, then any description failure
// becomes kAtomMissing, and last a null `out` gives kAtomNotFound. `out` is written only on
// success.
#define ZVM_SOUND_QUERY(Name, Type, Expression)                                       \
  uint32_t MovieAtom::Name(Type* out, uint32_t n) const {                             \
    uint32_t global = 0;                                                              \
    if (uint32_t status = MapAudioTrackIndexToGlobalTrackIndex(n, &global)) return status; \
    SoundSampleDescription* d = nullptr;                                              \
    if (FirstDescription(kSoun, n, d)) return kAtomMissing;                           \
    if (!out) return kAtomNotFound;                                                   \
    *out = static_cast<Type>(Expression);                                             \
    return kAtomOK;                                                                   \
  }

// The expressions refer to `d`, the local variable of the macro body, so the name must stay the
// same in both places.
ZVM_SOUND_QUERY(GetNumAudioChannels, uint32_t, d->Channels())
ZVM_SOUND_QUERY(GetAudioBytesPerSample, uint32_t, d->BytesPerSample())
ZVM_SOUND_QUERY(GetAudioBitsPerSample, uint16_t, d->BitsPerSample())
ZVM_SOUND_QUERY(GetAudioSampleDuration, uint32_t, d->SampleDuration())
ZVM_SOUND_QUERY(GetAudioDataFormat, uint32_t, d->DataFormat())
ZVM_SOUND_QUERY(GetAudioEndian, uint32_t, d->Endianness())
ZVM_SOUND_QUERY(GetAudioSampleRate, double, d->SampleRate())
#undef ZVM_SOUND_QUERY

uint32_t MovieAtom::GetSoundDescriptionExtension(FourCC type, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                                                 uint32_t n) const {
  SoundSampleDescription* d = nullptr;
  // Only a missing track keeps its own status; wrong media and a missing description both become
  // kAtomMissing.
  if (uint32_t status = FirstDescription(kSoun, n, d)) return status == kAtomNotFound ? status : kAtomMissing;
  return CopyExtension(*d, type, buffer, capacity, size);
}

uint32_t MovieAtom::GetSA3DAtom(SA3DAtom* atom, uint32_t n) const {
  SoundSampleDescription* d = nullptr;
  if (uint32_t status = FirstDescription(kSoun, n, d)) return status == kAtomNotFound ? status : kAtomMissing;
  if (!atom) return kAtomNotFound;
  // A description without spatial audio still answers kAtomOK and leaves `*atom` as the caller
  // passed it, so the status alone does not show that one was found.
  if (auto* existing = d->SpatialAudio()) *atom = *existing;
  return kAtomOK;
}

uint32_t MovieAtom::GetAudioContentsOfCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries, uint32_t n) const {
  TrackAtom* track = TrackOfType(kSoun, n);
  if (!track || !entries) return kAtomNotFound;
  auto* table = TableOf(track);
  // As with video, a missing table is no error and leaves the caller's entries untouched.
  if (table && table->CompositionOffsets()) *entries = table->CompositionOffsets()->Entries();
  return kAtomOK;
}

uint32_t MovieAtom::GetAudioContentsOfTimeToSampleTable(std::vector<TimeToSampleEntry>* entries, uint32_t n) const {
  TrackAtom* track = TrackOfType(kSoun, n);
  if (!track || !entries) return kAtomNotFound;
  auto* table = TableOf(track);
  if (table && table->TimeToSample()) *entries = table->TimeToSample()->Entries();
  return kAtomOK;
}

// Takes the track number before the sample index, the other way round from the video version.
uint32_t MovieAtom::GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t n, uint64_t sampleIndex, uint64_t* offset,
                                                                      uint32_t* size) const {
  TrackAtom* track = TrackOfType(kSoun, n);
  if (!track || !offset || !size) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table) return kAtomMissing;
  return table->GetSampleRetrievalInformation(sampleIndex, *offset, *size);
}

// --- Telemetry.

bool MovieAtom::HasZelvoMetadata() const {
  // Looks at the first 'meta' track only, so a matching name on a later one goes unnoticed.
  TrackAtom* track = TrackOfType(kMeta, 0);
  if (!track || !track->Media()->Handler()->HasName()) return false;
  std::string name = track->Media()->Handler()->Name().substr(0, 1023);
  // The name may stand anywhere in the handler's text, so text before or after it does not matter.
  return name.find(ZelvoMetaDataHandlerName) != std::string::npos;
}

uint32_t MovieAtom::GetZelvoMetadataFrameRate(uint32_t* sampleDuration, uint32_t* timeScale, uint32_t n) const {
  TrackAtom* track = TrackOfType(kMeta, n);
  // A missing telemetry track answers kAtomMissing, where the video counterpart answers
  // kAtomNotFound.
  if (!track) return kAtomMissing;
  return track->GetVideoFrameRate(sampleDuration, timeScale);
}

uint32_t MovieAtom::GetZelvoMetadataMediaStart(uint32_t* mediaStart, uint32_t n) const {
  TrackAtom* track = TrackOfType(kMeta, n);
  if (!track) return kAtomMissing;
  return track->GetMediaStart(mediaStart);
}

// Takes the index among all tracks, not the n-th telemetry track as its neighbours do. The handler
// check is therefore needed to turn away tracks of other kinds.
uint32_t MovieAtom::GetZelvoMetadataNumberOfSamples(uint32_t* count, uint32_t global) const {
  TrackAtom* track = TrackAt(global);
  if (!track || track->HandlerSubtype() != kMeta) return kAtomMissing;
  auto* table = TableOf(track);
  if (!table || !count) return kAtomMissing;
  return table->GetSampleCount(*count);
}

uint32_t MovieAtom::GetZelvoMetadataSampleDuration(uint32_t* duration, uint32_t n) const {
  uint32_t global = 0;
  if (uint32_t status = MapZelvoMetadataTrackIndexToGlobalTrackIndex(n, &global)) return status;
  auto* table = TableOf(TrackAt(global));
  // The test for no entries must come before front() is called below. The first entry speaks for
  // the whole track: ten samples of 1001 followed by one of 500 answer 1001.
  if (!table || !table->TimeToSample() || table->TimeToSample()->Entries().empty() || !duration) return kAtomMissing;
  *duration = table->TimeToSample()->Entries().front().duration;
  return kAtomOK;
}

uint32_t MovieAtom::GetZelvoMetadataContentsOfTimeToSampleTable(uint32_t n, std::vector<TimeToSampleEntry>* entries) const {
  uint32_t global = 0;
  // The mapping is checked before `entries`, so a bad track number is reported ahead of a null
  // pointer.
  if (uint32_t status = MapZelvoMetadataTrackIndexToGlobalTrackIndex(n, &global)) return status;
  if (!entries) return kAtomNotFound;
  auto* table = TableOf(TrackAt(global));
  if (table && table->TimeToSample()) *entries = table->TimeToSample()->Entries();
  return kAtomOK;
}

uint32_t MovieAtom::GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(uint32_t n, uint64_t sampleIndex,
                                                                              uint64_t* offset, uint32_t* size) const {
  TrackAtom* track = TrackOfType(kMeta, n);
  // Missing tracks and null pointers answer kAtomNotFound here, while a track without a sample
  // table answers kAtomMissing.
  if (!track || !offset || !size) return kAtomNotFound;
  auto* table = TableOf(track);
  if (!table) return kAtomMissing;
  return table->GetSampleRetrievalInformation(sampleIndex, *offset, *size);
}

// --- Time code.

uint32_t MovieAtom::GetVideoTimeCodeCalculationInformation(uint32_t* frameDuration, uint32_t* timeScale,
                                                           uint8_t* framesPerSecond, char* reelName,
                                                           uint32_t reelNameLength) const {
  TimeCodeSampleDescription* d = nullptr;
  // Turns TimeCodeDescription's kAtomWrongMedia, its answer for a missing description, into
  // kAtomMissing. Each output is optional, which lets the three small getters below ask for one
  // value and pass null for the rest.
  if (uint32_t status = TimeCodeDescription(d)) return status == kAtomWrongMedia ? kAtomMissing : status;
  if (frameDuration) *frameDuration = d->frameDuration;
  if (timeScale) *timeScale = d->timeScale;
  if (framesPerSecond) *framesPerSecond = d->numberOfFrames;
  // The length test also keeps `reelNameLength - 1` from wrapping around at 0.
  if (reelName && reelNameLength) {
    // Clearing first leaves an empty string when there is no reel name and a NUL after a shortened
    // one. With a length of 8, a 10-character name keeps 7.
    std::memset(reelName, 0, reelNameLength);
    if (auto* name = d->ReelName()) std::memcpy(reelName, name->Text().data(), std::min<size_t>(name->Text().size(), reelNameLength - 1));
  }
  return kAtomOK;
}

uint32_t MovieAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* framesPerSecond) const {
  // A null pointer is accepted here, so the status alone tells whether a time-code description
  // exists.
  return GetVideoTimeCodeCalculationInformation(nullptr, nullptr, framesPerSecond, nullptr, 0);
}

uint32_t MovieAtom::GetTimeCodeFrameDuration(uint32_t* frameDuration) const {
  return GetVideoTimeCodeCalculationInformation(frameDuration, nullptr, nullptr, nullptr, 0);
}

uint32_t MovieAtom::GetTimeCodeTimeScale(uint32_t* timeScale) const {
  return GetVideoTimeCodeCalculationInformation(nullptr, timeScale, nullptr, nullptr, 0);
}

uint32_t MovieAtom::GetVideoTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* unused, uint64_t* offsetInChunk,
                                                         uint32_t* size) const {
  uint32_t global = 0;
  if (uint32_t status = GetVideoTimeCodeTrackIndex(&global)) return status;
  auto* table = TableOf(TrackAt(global));
  if (!table) return kAtomMissing;
  // Results are gathered in locals, so a failed lookup leaves the caller's values untouched.
  uint64_t chunk = 0, within = 0;
  uint32_t sampleSize = 0;
  // Asks for sample 0, the first; a finalized time-code track has one sample in its time-to-sample
  // table.
  if (uint32_t status = table->GetChunkOfSample(0, chunk, within, sampleSize)) return status;
  if (chunkOffset) *chunkOffset = chunk;
  // Set to 0 on every success, whatever the track holds.
  if (unused) *unused = 0;
  if (offsetInChunk) *offsetInChunk = within;
  if (size) *size = sampleSize;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
