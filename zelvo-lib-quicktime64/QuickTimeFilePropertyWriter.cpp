/*
 * Appends media samples to a movie file and records in the movie atom tree where each one lies. An
 * appending call checks the writer's state, notes the file position, writes the bytes and only
 * then registers position, size and duration, so a failed write leaves no entry in the tree. The
 * user first marks the writer active and its tracks as created, and the Prepare calls add the
 * time-code and telemetry tracks that their write calls depend on. The remaining methods edit
 * track properties such as matrices and times directly in the tree.
 */
#include "zelvo-lib-quicktime64/QuickTimeFilePropertyWriter.h"

#include <string>
#include <vector>

#include "zelvo-lib-quicktime64/StdOutFileWriter.h"

using namespace MovaraQuickTime64Atom;

namespace {

// A call in the wrong state.
constexpr uint32_t kWrongState = kWriteSide;

}  // namespace

// Counts frames as if no number were skipped, then takes off the skipped ones. At 30 with the drop
// flag, 0:01:00:02 gives 60 * 30 + 2 - 2 = 1800, the number right after 0:00:59:29, which is 1799.
template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::TimeCodeFrameNumber(const QuickTime64TimeCodeRecord& r, uint32_t n) {
  uint32_t h = r.hours, m = r.minutes, s = r.seconds, f = r.frames;
  if (r.flags & QuickTime64TimeCodeRecord::kDropFrame) {
    // 59.94 drops four numbers a minute where 29.97 drops two.
    if (n >= 60 && n % 30 == 0) {
      // Scales the drop with the rate: 4 at 60, 8 at 120. An hour loses it in 54 of its 60
      // minutes, since every tenth minute keeps its numbers, so at 60 an hour holds 216000 - 216 =
      // 215784 frames.
      const uint32_t drop = n / 15;
      return (m * 60 + s) * n + f + h * (n * 3600 - drop * 54) + (m / 10) * drop - m * drop;
    }
    // 107892 is 30 * 3600 less 2 * 54. Ten minutes give 18000 + 2 - 20 = 17982: ten drops are
    // taken off and the one for the tenth minute is given back.
    return (m * 60 + s) * n + f + h * 107892 + (m / 10) * 2 - m * 2;
  }
  return (m * 60 + s) * n + f + h * n * 3600;
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteBuffer(const FileBuffer& buffer) {
  // A write that fails to start returns at once, without waiting on the buffer.
  if (uint32_t status = writer_.Write(buffer, buffer.availableLength())) return WriteSide(status);
  return WriteSide(writer_.Wait(buffer));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::TelemetryTrackIndex(uint32_t* index) const {
  std::vector<uint32_t> indices;
  // A failed lookup, no such track and several such tracks all give the same plain status, and the
  // index is then left unset.
  if (movieAtom_.GetZelvoMetadataTrackIndices(ZelvoMetadataTelemetryComponentName.data(), &indices) != 0 ||
      indices.size() != 1) {
    return kAtomWrongState;
  }
  *index = indices.front();
  return kAtomOK;
}

// --- Appending forms: the sample goes where the file writer stands.

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteVideoSampleAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) {
  // A duration of 0 is accepted only when a default was set, so no sample is registered without a
  // length.
  if (!active_ || !videoCreated_ || (duration == 0 && defaultVideoSampleDuration_ == 0)) return kWrongState;
  // Taken before the write, because the sample starts where the writer stands now.
  uint64_t position = writer_.GetFilePos();
  if (uint32_t status = WriteBuffer(buffer)) return status;
  uint32_t size = static_cast<uint32_t>(buffer.availableLength());
  // The default wins over the caller's value: with a default of 1001, a passed 500 is registered
  // as 1001.
  uint32_t used = defaultVideoSampleDuration_ ? defaultVideoSampleDuration_ : duration;
  return ReadSide(movieAtom_.SetVideoChunkRetrievalInformation(position, 1, {size}, used, 0));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteVideoSample(const QuickTimeMediaSampleBuffer& buffer, uint32_t duration) {
  // WriteBuffer has already waited for the bytes when the Async form returns, so that form too
  // comes back with the sample written.
  if (uint32_t status = WriteVideoSampleAsync(buffer, duration)) return status;
  return WriteSide(writer_.Wait(buffer));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteAudioFramesAsync(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex,
                                                                    uint32_t frames) {
  if (!active_ || !audioCreated_) return kWrongState;
  uint64_t position = writer_.GetFilePos();
  if (uint32_t status = WriteBuffer(buffer)) return status;
  // Registered by frame count alone; unlike the compressed form, no byte size is passed.
  return ReadSide(movieAtom_.SetAudioFramesChunkRetrievalInformation(soundIndex, position, frames));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteAudioFrames(const QuickTimeMediaSampleBuffer& buffer, uint32_t soundIndex,
                                                               uint32_t frames) {
  if (uint32_t status = WriteAudioFramesAsync(buffer, soundIndex, frames)) return status;
  return WriteSide(writer_.Wait(buffer));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteCompressedAudioFramesAsync(const QuickTimeMediaSampleBuffer& buffer,
                                                                              uint32_t soundIndex, uint32_t duration) {
  if (!active_ || !audioCreated_) return kWrongState;
  uint64_t position = writer_.GetFilePos();
  if (uint32_t status = WriteBuffer(buffer)) return status;
  uint32_t size = static_cast<uint32_t>(buffer.availableLength());
  // Compressed packets vary in length, so the byte size is registered with the duration. There is
  // no default duration for sound: the caller's value is used as it is.
  return ReadSide(movieAtom_.SetCompressedAudioChunkRetrievalInformation(soundIndex, position, duration, {size}));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteCompressedAudioFrames(const QuickTimeMediaSampleBuffer& buffer,
                                                                         uint32_t soundIndex, uint32_t duration) {
  if (uint32_t status = WriteCompressedAudioFramesAsync(buffer, soundIndex, duration)) return status;
  return WriteSide(writer_.Wait(buffer));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteZelvoMetadataTelemetrySampleAsync(const QuickTimeMediaSampleBuffer& buffer,
                                                                                     uint32_t duration) {
  if (!active_ || !telemetryPrepared_ || (duration == 0 && defaultTelemetrySampleDuration_ == 0)) return kWrongState;
  uint32_t track = 0;
  // Looked up before anything is written, so a missing or ambiguous telemetry track leaves the
  // file as it was. This status is returned without a side flag.
  if (uint32_t status = TelemetryTrackIndex(&track)) return status;
  uint64_t position = writer_.GetFilePos();
  if (uint32_t status = WriteBuffer(buffer)) return status;
  uint32_t size = static_cast<uint32_t>(buffer.availableLength());
  uint32_t used = defaultTelemetrySampleDuration_ ? defaultTelemetrySampleDuration_ : duration;
  return ReadSide(movieAtom_.SetZelvoMetadataSampleRetrievalInformation(track, position, size, used));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteZelvoMetadataTelemetrySample(const QuickTimeMediaSampleBuffer& buffer,
                                                                                uint32_t duration) {
  if (uint32_t status = WriteZelvoMetadataTelemetrySampleAsync(buffer, duration)) return status;
  return WriteSide(writer_.Wait(buffer));
}

// The frame rate comes from the time-code track in the tree, so that track must exist before a
// sample can be made.
template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteTimeCodeSample(const QuickTime64TimeCodeRecord& record) {
  uint8_t framesPerSecond = 0;
  if (uint32_t status = movieAtom_.GetTimeCodeNumberOfRealFramesPerSecond(&framesPerSecond)) return WriteSide(status);
  uint32_t number = TimeCodeFrameNumber(record, framesPerSecond);
  QuickTimeMediaSampleBuffer sample;
  if (sample.Alloc(4, 512) != 0) return WriteSide(kAtomOutOfMemory);
  // Most significant byte first, whatever the machine's byte order: frame 1800 becomes 0, 0, 7, 8.
  const uint8_t bytes[4] = {static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                            static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
  if (sample.Append(bytes) != 0) return WriteSide(kAtomOutOfMemory);
  // The sample is a local buffer, so the write has to be finished before this returns; WriteBuffer
  // waits for it.
  return WriteBuffer(sample);
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::ApplyTimeCodeRecord(const QuickTime64TimeCodeRecord& record) {
  if (uint32_t status = movieAtom_.SetVideoTimeCodeReelName(record.reelName.c_str())) return ReadSide(status);
  if (record.flags & QuickTime64TimeCodeRecord::kDropFrame) {
    movieAtom_.SetVideoTimeCodeDropFrameTimeCode();
  } else {
    // Cleared explicitly, so that a flag set on the track earlier does not outlive a record
    // without it.
    movieAtom_.ClearVideoTimeCodeDropFrameTimeCode();
  }
  return kAtomOK;
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::WriteVideoTimeCode(const QuickTime64TimeCodeRecord* record) {
  // One time-code sample per writer: a second call after a success is refused. The state is
  // checked before the record, so a null record in the wrong state gives kWrongState.
  if (!active_ || !timeCodePrepared_ || timeCodeWritten_) return kWrongState;
  if (record == nullptr) return kAtomBadArgument;
  uint64_t position = writer_.GetFilePos();
  if (uint32_t status = WriteTimeCodeSample(*record)) return status;
  // 4 is the byte length of the sample that WriteTimeCodeSample has just written.
  if (uint32_t status = ReadSide(movieAtom_.SetVideoTimeCodeChunkRetrievalInformation(position, 4))) return status;
  if (uint32_t status = ApplyTimeCodeRecord(*record)) return status;
  // Set only after the write, the registration and the record's properties have all succeeded.
  timeCodeWritten_ = true;
  return kAtomOK;
}

// --- Track preparation.

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::SetColorParameterType(FourCC type, uint32_t videoIndex) {
  if (!active_ || !videoCreated_) return kWrongState;
  return ReadSide(movieAtom_.SetColorParameterType(type, videoIndex));
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::PrepareWriterForVideoTimeCode(uint32_t timeScale, uint32_t frameDuration,
                                                                            uint8_t framesPerSecond, float width, float height,
                                                                            float top) {
  // The time-code track needs a video track marked as created first, and can be made only once.
  if (!active_ || !videoCreated_ || timeCodePrepared_) return kWrongState;
  if (uint32_t status = movieAtom_.CreateVideoTimeCodeTrack(timeScale, frameDuration, framesPerSecond, width, height, top)) {
    return WriteSide(status);
  }
  timeCodePrepared_ = true;
  return kAtomOK;
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::PrepareWriterForZelvoMetadataTelemetry(uint32_t sampleDuration, uint32_t timeScale,
                                                                                     uint32_t defaultDuration) {
  // Unlike the time-code track, telemetry does not depend on a video track.
  if (!active_ || telemetryPrepared_) return kWrongState;
  if (uint32_t status = movieAtom_.CreateZelvoMetadataTrack(std::string(ZelvoMetadataTelemetryComponentName))) {
    return WriteSide(status);
  }
  // Stored only once the track exists, so a failed creation leaves the earlier values and the flag
  // alone. A default of 0 makes each telemetry write supply its own duration.
  telemetrySampleDuration_ = sampleDuration;
  telemetryTimeScale_ = timeScale;
  defaultTelemetrySampleDuration_ = defaultDuration;
  telemetryPrepared_ = true;
  return kAtomOK;
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::SetVideoTransformationMatrix(const std::array<uint32_t, 9>& matrix,
                                                                           uint32_t videoIndex) {
  // Without an active writer and a video track this does nothing and reports success, where the
  // other calls return kWrongState.
  if (!active_ || !videoCreated_) return kAtomOK;
  // Turns an index among the video tracks into one among all tracks: with a sound track first and
  // a video track second, video 0 is global 1.
  uint32_t global = movieAtom_.FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), videoIndex);
  auto tracks = movieAtom_.Tracks();
  // The added 1 tells a missing track or header apart from the plain kWriteSide of a wrong state.
  if (global == kNoTrack || global >= tracks.size() || tracks[global]->TrackHeader() == nullptr) return kWriteSide | 1;
  tracks[global]->TrackHeader()->matrix = matrix;
  return kAtomOK;
}

template <class Writer>
uint32_t QuickTimeFilePropertyWriter<Writer>::CopyVideoTransformationMatrices(const MovieAtom& source, uint32_t videoCount) {
  auto tracks = source.Tracks();
  for (uint32_t k = 0; k < videoCount; ++k) {
    uint32_t global = source.FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), k);
    // A source track that is absent or has no header is skipped, leaving output track k with the
    // matrix it has; a failure to set one ends the copy.
    if (global >= tracks.size() || tracks[global]->TrackHeader() == nullptr) continue;
    if (uint32_t status = SetVideoTransformationMatrix(tracks[global]->TrackHeader()->matrix, k)) return status;
  }
  return kAtomOK;
}

template <class Writer>
void QuickTimeFilePropertyWriter<Writer>::SetCreationAndModificationTimes(uint64_t time) {
  // The time is stored as given, with no conversion, so the caller supplies it in the unit the
  // headers use. Headers that are absent are passed over.
  if (auto* header = movieAtom_.MovieHeader()) header->creationTime = header->modificationTime = time;
  for (TrackAtom* track : movieAtom_.Tracks()) {
    if (auto* header = track->TrackHeader()) header->creationTime = header->modificationTime = time;
    if (track->Media() && track->Media()->MediaHeader()) {
      track->Media()->MediaHeader()->creationTime = track->Media()->MediaHeader()->modificationTime = time;
    }
  }
}

// The member definitions live in this source file, so other sources can link only against the
// writer types instantiated here; a new one needs its own line.
template class QuickTimeFilePropertyWriter<StdOutFileWriter>;
