/*
 * Fills a plain record of one sound track from an open movie: the movie atom supplies the scales,
 * durations, channel count and tables, and the reader supplies the sample format. Required values
 * end the read at the first failure, while optional ones such as the composition offsets are
 * simply left out. The packet count is derived last, once the values it is divided by are known
 * not to be zero.
 */
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"

using namespace MovaraQuickTime64Atom;

uint32_t QuickTimeAudioTrackInfo::read(QuickTimeReader<SyncFileReader>* reader, uint32_t soundIndex) {
  if (!reader) return kAtomBadArgument;
  const MovieAtom& movie = reader->GetMovieAtom();
  if (uint32_t status = movie.GetAudioTimeScale(&timeScale, soundIndex)) return ReadSide(status);
  double rate = 0;
  if (uint32_t status = movie.GetAudioSampleRate(&rate, soundIndex)) return ReadSide(status);
  // Drops any fraction, so a rate below 1 becomes 0 and is refused by the zero check near the end.
  sampleRate = static_cast<uint32_t>(rate);
  if (uint32_t status = movie.GetAudioTrackDuration(&trackDuration, soundIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetAudioDuration(&mediaDuration, soundIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetNumAudioChannels(&channels, soundIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetAudioBytesPerSample(&bytesPerSample, soundIndex)) return ReadSide(status);
  if (uint32_t status = movie.GetAudioBitsPerSample(&bitsPerSample, soundIndex)) return ReadSide(status);
  // The status of these four calls is ignored: a track without one of these values can still be
  // read.
  movie.GetAudioMediaStart(&mediaStart, soundIndex);
  movie.GetAudioSampleDuration(&sampleDuration, soundIndex);
  movie.GetAudioContentsOfCompositionOffsetTable(&compositionOffsets, soundIndex);
  movie.GetAudioContentsOfTimeToSampleTable(&timeToSample, soundIndex);
  bool bigEndian = false;
  if (uint32_t status = reader->GetAudioFormat(soundIndex, &dataFormat, &bigEndian)) return status;
  endianness = bigEndian ? 2 : 1;
  // Without a single sample duration, the first time-to-sample entry stands in; with neither there
  // is nothing to count packets by.
  if (sampleDuration == 0) {
    if (timeToSample.empty()) return kAtomUnsupported;
    sampleDuration = timeToSample.front().duration;
  }
  // The first call passes no buffer and only learns the size, the second fetches the bytes. A
  // track without this extension is no error.
  uint32_t size = 0;
  if (movie.GetSoundDescriptionExtension(MakeFourCC("esds"), nullptr, 0, &size, soundIndex) == kAtomOK) {
    std::vector<uint8_t> bytes;
    try {
      bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return kAtomOutOfMemory;
    }
    if (movie.GetSoundDescriptionExtension(MakeFourCC("esds"), bytes.data(), size, &size, soundIndex) == kAtomOK)
      soundDescriptionExtension.emplace(bytes);
  }
  // An atom of 8 bytes is a bare header with no content, so it is not kept.
  SA3DAtom spatial;
  if (movie.GetSA3DAtom(&spatial, soundIndex) == kAtomOK && spatial.Size() > 8) spatialAudio = spatial;
  if (timeScale == 0 || mediaDuration == 0 || trackDuration == 0 || sampleRate == 0 || sampleDuration == 0) return kReadSide;
  // Rounds down: a media duration of 2500 with packets of 1024 gives 2, and a table listing 3
  // packets then raises that to 3.
  numberOfSamples = mediaDuration / sampleDuration;
  // A last packet shorter than the others (as AAC encoders end a stream) still counts: the
  // time-to-sample table knows every packet.
  uint64_t packets = 0;
  for (const auto& entry : timeToSample) packets += entry.count;
  // The table can only raise the count, and a sum beyond 32 bits is ignored.
  if (packets > numberOfSamples && packets <= UINT32_MAX) numberOfSamples = static_cast<uint32_t>(packets);
  return kAtomOK;
}
