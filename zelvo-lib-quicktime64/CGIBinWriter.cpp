/*
 * Writes a QuickTime file whose sample data and index are handled apart: the Write methods append
 * bytes, while the Set methods record offsets, sizes and durations in the movie atom without
 * writing anything. FinalizeMoovAtom then completes the tracks and sets finalized_, which the size
 * query needs, as does writing the prefix on an active writer. WriteFtypToMdatPrefix puts out
 * everything that precedes the payload as one block of a size the caller planned. Flags for
 * activity, created tracks and finalization guard the order of calls.
 */
#include "zelvo-lib-quicktime64/CGIBinWriter.h"

#include "ZelvoMetadata/QuickTime/FreeAtom.h"
#include "ZelvoMetadata/QuickTime/FtypAtom.h"
#include "ZelvoMetadata/QuickTime/MdatAtomPrefix.h"

using namespace MovaraQuickTime64Atom;

namespace {

// A call in the wrong state.
constexpr uint32_t kWrongState = kWriteSide;

}  // namespace

template <class Writer>
uint32_t CGIBinWriter<Writer>::WriteVideoSample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) {
  // The duration is only checked here, not stored: either the argument or the default must be
  // nonzero. The value used for timing is the one given to SetVideoSampleRetrievalInformation.
  if (!this->active_ || !this->videoCreated_ || (duration == 0 && this->defaultVideoSampleDuration_ == 0)) return kWrongState;
  return this->WriteBuffer(buffer);
}

// The two unnamed arguments are ignored; only the bytes are written, and size and duration enter
// the index through SetCompressedAudioChunkRetrievalInformation.
template <class Writer>
uint32_t CGIBinWriter<Writer>::WriteCompressedAudioFrames(const QuickTimeMediaSampleBuffer& buffer, uint32_t, uint32_t) {
  if (!this->active_ || !this->audioCreated_) return kWrongState;
  return this->WriteBuffer(buffer);
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::WriteZelvoMetadataTelemetrySample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) {
  if (!this->active_ || !this->telemetryPrepared_ || (duration == 0 && this->defaultTelemetrySampleDuration_ == 0)) {
    return kWrongState;
  }
  return this->WriteBuffer(buffer);
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::WriteVideoTimeCode(const QuickTime64TimeCodeRecord* record) {
  if (!this->active_ || !this->timeCodePrepared_) return kWrongState;
  if (record == nullptr) return kAtomBadArgument;
  // A nonzero status is a failure and returns at once, so timeCodeWritten_ is set only after the
  // sample has gone out.
  if (uint32_t status = this->WriteTimeCodeSample(*record)) return status;
  this->timeCodeWritten_ = true;
  return kAtomOK;
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::SetVideoSampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration,
                                                                  uint32_t videoIndex) {
  if (!this->active_ || !this->videoCreated_ || (duration == 0 && this->defaultVideoSampleDuration_ == 0)) return kWrongState;
  // The default wins over the argument: with a default of 1001, a duration of 2000 is recorded as
  // 1001. The check above ensures the result isn't zero.
  uint32_t used = this->defaultVideoSampleDuration_ ? this->defaultVideoSampleDuration_ : duration;
  return ReadSide(this->movieAtom_.SetVideoChunkRetrievalInformation(offset, 1, {size}, used, videoIndex));
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::SetCompressedAudioChunkRetrievalInformation(uint32_t soundIndex, uint64_t offset, uint32_t size,
                                                                           uint32_t duration) {
  // The two overloads take size and duration in opposite order, so mind the swap when changing
  // either call.
  return SetCompressedAudioChunkRetrievalInformation(soundIndex, offset, duration, std::vector<uint32_t>{size});
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::SetCompressedAudioChunkRetrievalInformation(uint32_t soundIndex, uint64_t offset, uint32_t duration,
                                                                           const std::vector<uint32_t>& sizes) {
  if (!this->active_ || !this->audioCreated_) return kWrongState;
  return ReadSide(this->movieAtom_.SetCompressedAudioChunkRetrievalInformation(soundIndex, offset, duration, sizes));
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::SetVideoTimeCode(uint64_t offset, const QuickTime64TimeCodeRecord* record) {
  // Accepts one time code per movie: once timeCodeRegistered_ is set, further calls are refused.
  if (!this->active_ || !this->timeCodePrepared_ || this->timeCodeRegistered_) return kWrongState;
  if (record == nullptr) return kAtomBadArgument;
  if (uint32_t status = ReadSide(this->movieAtom_.SetVideoTimeCodeChunkRetrievalInformation(offset, 4))) return status;
  if (uint32_t status = this->ApplyTimeCodeRecord(*record)) return status;
  this->timeCodeRegistered_ = true;
  return kAtomOK;
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::SetZelvoMetadataTelemetrySampleRetrievalInformation(uint64_t offset, uint32_t size,
                                                                                   uint32_t duration) {
  if (!this->active_ || !this->telemetryPrepared_ || (duration == 0 && this->defaultTelemetrySampleDuration_ == 0)) {
    return kWrongState;
  }
  // The movie atom addresses telemetry by track index, so the lookup has to succeed before
  // anything is recorded.
  uint32_t track = 0;
  if (uint32_t status = this->TelemetryTrackIndex(&track)) return status;
  uint32_t used = this->defaultTelemetrySampleDuration_ ? this->defaultTelemetrySampleDuration_ : duration;
  return ReadSide(this->movieAtom_.SetZelvoMetadataSampleRetrievalInformation(track, offset, size, used));
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::FinalizeMoovAtom(double videoOffset, double audioOffset, double telemetryOffset, double duration) {
  // Runs to completion once. Each track kind is finalized only if it was set up, and the first
  // failing step returns before finalized_ is set.
  if (this->finalized_) return kAtomWrongState;
  MovieAtom& movie = this->movieAtom_;
  if (this->videoCreated_) {
    if (uint32_t status = movie.FinalizeVideo(this->videoSampleDuration_, this->videoTimeScale_, videoOffset, duration)) {
      return WriteSide(status);
    }
  }
  if (this->audioCreated_) {
    if (uint32_t status = movie.FinalizeAudio(audioOffset, duration)) return WriteSide(status);
  }
  if (this->timeCodePrepared_) {
    // The time code track takes its length from the first video track's media header, so this step
    // follows FinalizeVideo. The index and each pointer are checked before the header is read.
    uint32_t global = movie.FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), 0);
    auto tracks = movie.Tracks();
    if (global == kNoTrack || global >= tracks.size() || !tracks[global]->Media() || !tracks[global]->Media()->MediaHeader()) {
      return kWriteSide | 1;
    }
    uint64_t videoDuration = tracks[global]->Media()->MediaHeader()->duration;
    if (uint32_t status = movie.FinalizeVideoTimeCode(this->videoTimeScale_, videoDuration)) return WriteSide(status);
  }
  if (this->telemetryPrepared_) {
    uint32_t track = 0;
    if (uint32_t status = this->TelemetryTrackIndex(&track)) return status;
    if (uint32_t status = movie.FinalizeZelvoMetadata(track, this->telemetrySampleDuration_, this->telemetryTimeScale_,
                                                      telemetryOffset, duration)) {
      return WriteSide(status);
    }
  }
  this->finalized_ = true;
  return kAtomOK;
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::GetTotalAtomStructureSize(uint64_t* size) const {
  if (size == nullptr) return kAtomBadArgument;
  // The size is refused until the tables are complete, since finalizing can still change the movie
  // atom.
  if (!this->finalized_) return kAtomWrongState;
  *size = this->movieAtom_.Size() + kPrefixOverhead;
  return kAtomOK;
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::WriteFtypToMdatPrefix(uint64_t payloadSize, uint64_t prefixSize, uint32_t brand) {
  if (prefixSize < 8) return kWriteSide | kAtomWrongState;
  // An inactive writer reports success without writing; only the minimum prefix size is checked
  // before that.
  if (!this->active_) return kAtomOK;
  if (!this->finalized_) return kAtomWrongState;
  FtypAtom ftyp;
  // A brand of zero selects plain QuickTime.
  ftyp.majorBrand = brand ? brand : MakeFourCC("qt  ");
  // Four compatible brands: a 32-byte ftyp, as kPrefixOverhead counts it.
  ftyp.compatibleBrands = {ftyp.majorBrand, MakeFourCC("isom"), MakeFourCC("iso2"), MakeFourCC("mp41")};
  MdatAtomPrefix mdat;
  mdat.SetDataSize(payloadSize);
  // Everything but the free atom, which fills the rest. With a prefix of 4096 and, say, 32 + 3000
  // + 16 bytes taken, the free atom gets 1048.
  uint64_t taken = ftyp.Size() + this->movieAtom_.Size() + mdat.HeaderSize();
  // A movie atom that outgrew the room planned for it: refused, the layout must be redone.
  if (taken + 8 > prefixSize) return kWriteSide | kAtomWrongState;
  // An atom header needs 8 bytes, so the check above demands at least that much room for the
  // filler; even an exact fit without it is refused.
  FreeAtom free;
  if (uint32_t status = free.SetSize(prefixSize - taken)) return WriteSide(status);
  FileBuffer prefix;
  if (prefix.Alloc(prefixSize, 512) != 0) return WriteSide(kAtomOutOfMemory);
  // The order is the file layout. The mdat header goes last so that the payload begins right at
  // prefixSize, where the recorded offsets can count on it.
  if (uint32_t status = ftyp.Write(prefix)) return WriteSide(status);
  if (uint32_t status = this->movieAtom_.Write(prefix)) return WriteSide(status);
  if (uint32_t status = free.Write(prefix)) return WriteSide(status);
  if (uint32_t status = mdat.Write(prefix)) return WriteSide(status);
  // Catches any atom that wrote a different length than its size announced, before a shifted
  // prefix reaches the file.
  if (prefix.availableLength() != prefixSize) return kWriteSide | kAtomWrongState;
  return this->WriteBuffer(prefix);
}

template <class Writer>
uint32_t CGIBinWriter<Writer>::Close() {
  uint32_t status = this->writer_.Close();
  // Cleared even when closing fails, so later sample writes and registrations are refused.
  this->active_ = false;
  return WriteSide(status);
}

// The template's bodies live in this source file, so each writer type used elsewhere needs its own
// instantiation here.
template class CGIBinWriter<StdOutFileWriter>;
