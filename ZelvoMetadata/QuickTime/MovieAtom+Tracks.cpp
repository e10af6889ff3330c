// Tracks of a movie being written: creation with their sample descriptions, and the registration
// of where each chunk of samples lies in the file.

#include <algorithm>

#include "ZelvoMetadata/QuickTime/BaseMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/SoundMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/SoundSampleDescription.h"
#include "ZelvoMetadata/QuickTime/TimeCodeSampleDescription.h"
#include "ZelvoMetadata/QuickTime/UnparsedAtom.h"
#include "ZelvoMetadata/QuickTime/VideoMediaInformationAtom.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"

namespace MovaraQuickTime64Atom {

namespace {

constexpr FourCC kVide = MakeFourCC("vide");
constexpr FourCC kSoun = MakeFourCC("soun");
constexpr FourCC kMeta = MakeFourCC("meta");
constexpr FourCC kTmcd = MakeFourCC("tmcd");

// Converts to 16.16 fixed point, dropping any fraction finer than 1/65536. The step through
// int32_t keeps negatives as two's complement: -1.5 becomes -98304, stored as 0xFFFE8000. The
// value has to pass FitsFixed16 first, since a float outside the int32_t range has no defined
// conversion.
uint32_t Fixed16(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 65536.0f)); }

// Indices within a subtype run from 0 without gaps, so the first one that finds no track equals
// the count. It is also the index the next track of that subtype will get, which is why the Create
// methods call this before AddTrack.
uint32_t CountOf(const MovieAtom& movie, FourCC subtype) {
  uint32_t count = 0;
  while (movie.FindGlobalTrackIndexOfTypeAtIndex(subtype, count) != kNoTrack) ++count;
  return count;
}

SampleTableAtom* TableOf(TrackAtom* track) {
  auto* minf = track ? track->MediaInformation() : nullptr;
  return minf ? minf->EnsureSampleTable() : nullptr;
}

}  // namespace

// Assembles the whole track before linking it into the movie. The movie header must be present,
// and `minf` must come with a sample table holding a sample description atom. The tree owns the
// track behind the returned pointer.
TrackAtom* MovieAtom::AddTrack(FourCC subtype, const std::string& handlerName, uint32_t timeScale,
                               std::unique_ptr<MediaInformationAtom> minf, std::unique_ptr<Atom> description) {
  MovieHeaderAtom* mvhd = MovieHeader();
  auto track = std::make_unique<TrackAtom>();
  auto tkhd = std::make_unique<TrackHeaderAtom>();
  // The track takes the current value and the header moves on: with nextTrackID at 3 the track
  // gets 3 and the header then holds 4.
  tkhd->trackID = mvhd->nextTrackID++;
  if (subtype == kSoun) tkhd->volume = 0x0100;
  track->AppendChild(std::move(tkhd));
  auto media = std::make_unique<MediaAtom>();
  auto mdhd = std::make_unique<MediaHeaderAtom>();
  mdhd->timeScale = timeScale;
  media->AppendChild(std::move(mdhd));
  media->AppendChild(std::make_unique<HandlerReferenceAtom>(MakeFourCC("mhlr"), subtype, handlerName));
  // Has to precede the move of `minf` into the media atom, which leaves `minf` null.
  minf->SampleTable()->SampleDescription()->AppendChild(std::move(description));
  media->AppendChild(std::move(minf));
  track->AppendChild(std::move(media));
  // Tracks go in the order they are made (players number the streams so), after the last track
  // and before the user data and anything after it.
  Atom* at = nullptr;
  // There is no break, so the last match wins: for mvhd, trak, trak, udta it is the second trak.
  // Matching the movie header too gives the first track its place.
  for (const auto& child : Children())
    if (dynamic_cast<TrackAtom*>(child.get()) || dynamic_cast<MovieHeaderAtom*>(child.get())) at = child.get();
  return static_cast<TrackAtom*>(InsertChildAfterChild(at, std::move(track)));
}

uint32_t MovieAtom::CreateVideoTrack(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                                     uint16_t depth, FourCC codec, uint32_t vendor, uint16_t version,
                                     const std::string& codecName, const std::string& handlerName, uint32_t* index) {
  // The sample description keeps each dimension in 16 bits and the track header shifts it up by
  // 16, so 65535 is the largest that fits both. Refusing here, before any change, uses up no track
  // ID.
  if (width > 0xFFFF || height > 0xFFFF || codec == 0) return kAtomBadArgument;
  auto description = std::make_unique<VideoSampleDescription>(codec);
  description->width = static_cast<uint16_t>(width);
  description->height = static_cast<uint16_t>(height);
  description->depth = depth;
  description->vendor = vendor;
  description->version = version;
  // The name is a counted string: byte 0 holds the length and the text starts at byte 1. "H.264"
  // is stored as 5 and its five characters; a name of 40 characters is cut to 31.
  size_t length = std::min<size_t>(codecName.size(), 31);
  description->compressorName[0] = static_cast<uint8_t>(length);
  std::copy_n(codecName.begin(), length, description->compressorName.begin() + 1);
  ByteWriter out;
  out.writeU32BE(horizontalSpacing ? horizontalSpacing : 1);
  out.writeU32BE(verticalSpacing ? verticalSpacing : 1);
  description->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("pasp"), out.bytes()));
  uint32_t n = CountOf(*this, kVide);
  TrackAtom* track = AddTrack(kVide, handlerName, 0, VideoMediaInformationAtom::CreateDefault(), std::move(description));
  track->TrackHeader()->width = width << 16;
  track->TrackHeader()->height = height << 16;
  if (index) *index = n;
  return kAtomOK;
}

uint32_t MovieAtom::CreateAudioTrack(uint32_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                                     FourCC format, uint32_t endianness, uint32_t* index) {
  if (channels == 0 || channels > 0xFFFF || sampleRate == 0 || format == 0) return kAtomBadArgument;
  auto description = std::make_unique<SoundSampleDescription>(format);
  description->numberOfChannels = static_cast<uint16_t>(channels);
  description->sampleSize = bitsPerSample;
  // Rates beyond 16 bits take the 16.16 field's wrap, as QuickTime's own writers do.
  description->sampleRate = sampleRate << 16;
  // Uncompressed sound: the version 1 form carries one frame per packet and the bytes per
  // sample. Compressed sound keeps the plain form, whose packets the time-to-sample table sizes.
  static constexpr FourCC kUncompressed[] = {MakeFourCC("lpcm"), MakeFourCC("twos"), MakeFourCC("sowt"), MakeFourCC("raw "),
                                             MakeFourCC("in24"), MakeFourCC("in32"), MakeFourCC("fl32"), MakeFourCC("fl64")};
  // Packet sizes are per channel and frame sizes cover all channels: stereo with 3 bytes per
  // sample gives 3 and 6.
  if (std::find(std::begin(kUncompressed), std::end(kUncompressed), format) != std::end(kUncompressed)) {
    description->version = 1;
    description->samplesPerPacket = 1;
    description->bytesPerPacket = bytesPerSample;
    description->bytesPerFrame = bytesPerSample * channels;
    description->bytesPerSample = bytesPerSample;
  }
  // The child states big-endian order explicitly; 'twos' means that by definition and goes without
  // it.
  if (endianness == 2 && format != MakeFourCC("twos"))
    description->AppendChild(std::make_unique<UnparsedAtom>(MakeFourCC("enda"), std::vector<uint8_t>{0, 0}));
  uint32_t n = CountOf(*this, kSoun);
  // With the sample rate as media time scale, one frame lasts one unit, which
  // SetAudioFramesChunkRetrievalInformation relies on. It also keeps the full rate where the
  // description's field wraps: 96000 stays 96000 here but reads as 30464 there.
  AddTrack(kSoun, "SoundHandler", sampleRate, SoundMediaInformationAtom::CreateDefault(), std::move(description));
  if (index) *index = n;
  return kAtomOK;
}

uint32_t MovieAtom::CreateZelvoMetadataTrack(const std::string& handlerName, uint32_t* index) {
  uint32_t n = CountOf(*this, kMeta);
  // The telemetry description the readers look for: six reserved bytes and the data reference index.
  AddTrack(kMeta, handlerName, 0, BaseMediaInformationAtom::CreateDefault(kMeta),
           std::make_unique<UnparsedAtom>(MakeFourCC("zvmd"), std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1}));
  if (index) *index = n;
  return kAtomOK;
}

uint32_t MovieAtom::CreateVideoTimeCodeTrack(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                             float height, float top) {
  TrackAtom* video = TrackOfType(kVide, 0);
  if (!video || !video->TrackHeader()) return kAtomNotFound;
  // The range test also refuses NaN, as its comparisons are then false. No argument is refused
  // after this point, so AddTrack does not run for a rejected call.
  if (!FitsFixed16(width) || !FitsFixed16(height) || !FitsFixed16(top)) return kAtomBadArgument;
  auto description = std::make_unique<TimeCodeSampleDescription>();
  description->timeScale = timeScale;
  description->frameDuration = frameDuration;
  description->numberOfFrames = framesPerSecond;
  TrackAtom* track = AddTrack(kTmcd, "TimeCodeHandler", timeScale, BaseMediaInformationAtom::CreateDefault(kTmcd), std::move(description));
  TrackHeaderAtom* tkhd = track->TrackHeader();
  tkhd->width = Fixed16(width);
  tkhd->height = Fixed16(height);
  // Entry 7 of the matrix is the vertical translation: a `top` of 1080 is stored as 0x04380000 and
  // puts the track just below a picture 1080 high.
  tkhd->matrix[7] = Fixed16(top);
  // The video track names its time code by track ID.
  TrackReferenceAtom* tref = video->TrackReference();
  if (!tref) tref = static_cast<TrackReferenceAtom*>(video->InsertChildAfter(MakeFourCC("tkhd"), std::make_unique<TrackReferenceAtom>()));
  auto* tmcd = dynamic_cast<TrackReferenceTypeAtom*>(tref->FindChild(kTmcd));
  if (!tmcd) tmcd = static_cast<TrackReferenceTypeAtom*>(tref->AppendChild(std::make_unique<TrackReferenceTypeAtom>(kTmcd)));
  tmcd->trackIDs.push_back(tkhd->trackID);
  return kAtomOK;
}

uint32_t MovieAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t sampleCount, const std::vector<uint32_t>& sizes,
                                                      uint32_t duration, uint32_t n) {
  SampleTableAtom* table = TableOf(TrackOfType(kVide, n));
  if (!table) return kAtomNotFound;
  // `sampleCount` serves only as a cross-check, since the table gets its samples from `sizes`. A
  // mismatch is refused before the table grows.
  if (sizes.size() != sampleCount) return kAtomBadArgument;
  table->AppendChunk(offset, sizes, duration);
  return kAtomOK;
}

uint32_t MovieAtom::SetCompressedAudioChunkRetrievalInformation(uint32_t n, uint64_t offset, uint32_t duration,
                                                                const std::vector<uint32_t>& sizes) {
  SampleTableAtom* table = TableOf(TrackOfType(kSoun, n));
  if (!table) return kAtomNotFound;
  table->AppendChunk(offset, sizes, duration);
  return kAtomOK;
}

uint32_t MovieAtom::SetAudioFramesChunkRetrievalInformation(uint32_t n, uint64_t offset, uint32_t frames) {
  SoundSampleDescription* d = nullptr;
  if (uint32_t status = FirstDescription(kSoun, n, d)) return status == kAtomNotFound ? status : kAtomMissing;
  uint32_t frameSize = d->BytesPerSample() * d->Channels();
  if (frameSize == 0) return kAtomUnsupported;
  // Each frame is entered as a sample of its own: 1024 stereo frames of 16-bit sound give 1024
  // entries of 4 bytes.
  TableOf(TrackOfType(kSoun, n))->AppendChunk(offset, std::vector<uint32_t>(frames, frameSize), 1);
  return kAtomOK;
}

uint32_t MovieAtom::SetZelvoMetadataSampleRetrievalInformation(uint32_t n, uint64_t offset, uint32_t size, uint32_t duration) {
  SampleTableAtom* table = TableOf(TrackOfType(kMeta, n));
  if (!table) return kAtomNotFound;
  table->AppendChunk(offset, {size}, duration);
  return kAtomOK;
}

uint32_t MovieAtom::SetVideoTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size) {
  uint32_t global = 0;
  // The track is found through the first video track's reference, so that reference must be in
  // place before this call; CreateVideoTimeCodeTrack adds it.
  if (uint32_t status = GetVideoTimeCodeTrackIndex(&global)) return status;
  SampleTableAtom* table = TableOf(TrackAt(global));
  if (!table) return kAtomMissing;
  // The sample is entered with duration 0; FinalizeVideoTimeCode is the call that takes a
  // duration.
  table->AppendChunk(offset, {size}, 0);
  return kAtomOK;
}

// Converts each sound track's length from media units to seconds and then to movie units. With
// 480000 units at scale 48000, a media time of 48000 and a movie scale of 600, 9 seconds are left
// and the edit lasts 5400. A failure ends the run, and tracks already done keep their new values.
uint32_t MovieAtom::FinalizeAudio(double offsetSeconds, double durationSeconds) {
  uint32_t movieScale = MovieHeader()->timeScale;
  bool any = false;
  for (auto* track : Tracks()) {
    if (track->HandlerSubtype() != kSoun) continue;
    any = true;
    auto* minf = track->MediaInformation();
    auto* mdhd = track->Media()->MediaHeader();
    if (!minf || !mdhd || !minf->SampleTable() || mdhd->timeScale == 0) return kAtomMissing;
    auto* stts = minf->SampleTable()->TimeToSample();
    uint64_t total = stts ? stts->TotalDuration() : 0;
    uint32_t scale = mdhd->timeScale;
    int64_t units = 0;
    if (offsetSeconds != 0 && !TrackAtom::EditMediaTime(offsetSeconds, scale, &units)) return kAtomBadArgument;
    // When the offset lies at or past the end of the samples, the length below becomes 0 instead
    // of an unsigned difference that wraps.
    const auto mediaTime = static_cast<uint64_t>(units);
    // The edit plays the media from the offset to its end, or for the wanted duration.
    double seconds = static_cast<double>(total > mediaTime ? total - mediaTime : 0) / scale;
    // The wanted duration can only shorten the edit: 20 seconds asked of 9 leaves 9.
    if (durationSeconds > 0 && durationSeconds < seconds) seconds = durationSeconds;
    uint64_t editDuration = static_cast<uint64_t>(seconds * movieScale);
    if (uint32_t status = track->EnsureEdit()->SetDuration(editDuration, static_cast<int64_t>(mediaTime))) return status;
    // The media header counts the whole media in media units, while the track header counts just
    // the edit in movie units.
    mdhd->duration = total;
    track->TrackHeader()->duration = editDuration;
  }
  return any ? kAtomOK : kAtomWrongMedia;
}

}  // namespace MovaraQuickTime64Atom
