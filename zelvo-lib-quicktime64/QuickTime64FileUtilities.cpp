/*
 * Decides whether two recordings match closely enough to be joined, and overwrites a movie's tag
 * count and tag slots in place. The comparison opens both files, collects each one's properties
 * into its own record, closes both readers and then compares the records alone. The tag rewrite
 * runs under a process-wide mutex: a reader finds the offsets and slot capacity and is closed,
 * then the same path is reopened for writing. The mutex must have been set up during static
 * initialisation, or the rewrite refuses to start.
 */
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

#include <cstring>
#include <vector>

#include "ZelvoMetadata/IO/FileIO.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

using namespace MovaraQuickTime64Atom;

THREAD_POOL_LIB_LOCK QuickTime64FileUtilities::fileAccessLock;
// Zero-initialised to false until this initialiser runs, so a tag rewrite called earlier, from
// another static initialiser, is refused instead of locking an unprepared mutex.
bool QuickTime64FileUtilities::haveFileAccessLock =
    pthread_mutex_init(&QuickTime64FileUtilities::fileAccessLock, nullptr) == 0;

// Call it once per mutex: POSIX leaves initialising an already initialised one undefined.
bool InitializeQuickTime64FileUtilitiesLock(THREAD_POOL_LIB_LOCK* lock) {
  return lock && pthread_mutex_init(lock, nullptr) == 0;
}

namespace {

// Everything of one file that the join compares, as the queries left it.
struct JoinProperties {
  // The defaults count as values: a property whose query writes nothing stays zero, and two files
  // that both lack it still match.
  uint32_t videoTracks = 0;
  uint32_t videoSampleDuration = 0, videoTimeScale = 0, width = 0, height = 0;
  uint32_t hSpacing = 0, vSpacing = 0;
  uint16_t depth = 0;
  uint32_t codecType = 0, vendor = 0;
  uint16_t codecVersion = 0;
  // Zero-filled because the comparison covers all 32 bytes, including those after the end of a
  // short name.
  char codecName[32] = {};
  std::string handlerName;
  uint32_t frames = 0;
  bool supported = false;
  uint32_t soundTracks = 0;
  uint32_t sampleRate = 0, audioSampleDuration = 0, channels = 0, bytesPerSample = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataFormat = 0;
  bool bigEndian = false;
  uint32_t colorType = 0;
  bool telemetryUsable = false;
  std::vector<uint32_t> telemetryIndices;
  uint32_t telemetryTimeScale = 0;
  bool timeCodeReadable = false;
};

// Probes index 0, 1, 2 and so on until kNoTrack comes back. With two matching tracks, indices 0
// and 1 are found, 2 is not, and the count is 2.
uint32_t CountTracks(const MovieAtom& movie, FourCC subtype) {
  uint32_t count = 0;
  while (movie.FindGlobalTrackIndexOfTypeAtIndex(subtype, count) != kNoTrack) ++count;
  return count;
}

// False when a file with sound tracks fails one of its sound queries.
bool Gather(QuickTimeReader<SyncFileReader>& reader, JoinProperties& p) {
  const MovieAtom& movie = reader.GetMovieAtom();
  p.videoTracks = CountTracks(movie, MakeFourCC("vide"));
  // The statuses of the video queries are dropped on purpose of the defaults: a failure here does
  // not reject the file. Index 0 means that only the first video track is described.
  movie.GetVideoFrameRate(&p.videoSampleDuration, &p.videoTimeScale, 0);
  movie.GetFrameDimensions(&p.width, &p.height, 0);
  movie.GetPixelAspectRatio(&p.hSpacing, &p.vSpacing, 0);
  movie.GetVideoBitDepth(&p.depth, 0);
  movie.GetVideoCodecType(&p.codecType, 0);
  movie.GetVideoCodecVendorType(&p.vendor, 0);
  movie.GetVideoCodecVersion(&p.codecVersion, 0);
  movie.GetVideoCodecName(p.codecName, 0);
  reader.GetVideoHandlerReferenceComponentName(&p.handlerName, 0);
  movie.GetNumberOfFrames(&p.frames, 0);
  reader.IsSupportedZelvoSourceFile(&p.supported);
  p.soundTracks = CountTracks(movie, MakeFourCC("soun"));
  if (p.soundTracks > 0) {
    double rate = 0;
    uint32_t global = 0;
    // The chain stops at the first non-zero status. The global index is not kept; the mapping only
    // has to succeed.
    if (movie.GetAudioSampleRate(&rate, 0) || movie.GetAudioSampleDuration(&p.audioSampleDuration, 0) ||
        movie.GetNumAudioChannels(&p.channels, 0) || movie.GetAudioBytesPerSample(&p.bytesPerSample, 0) ||
        movie.GetAudioBitsPerSample(&p.bitsPerSample, 0) || reader.GetAudioFormat(0, &p.dataFormat, &p.bigEndian) ||
        movie.MapAudioTrackIndexToGlobalTrackIndex(0, &global))
      return false;
    // Drops the fraction, so rates of 44100.0 and 44100.5 compare as equal.
    p.sampleRate = static_cast<uint32_t>(rate);
  }
  movie.GetColorParameterType(&p.colorType, 0);
  uint32_t duration = 0, mediaStart = 0, count = 0, global = 0;
  std::vector<TimeToSampleEntry> table;
  // Usable means exactly one telemetry track whose timing and sample queries all succeed, with a
  // non-zero duration. The duration test must come last, after the query that fills it. Falling
  // short is recorded as a property and does not fail the gathering.
  p.telemetryUsable = movie.GetZelvoMetadataTrackIndices(std::string(QuickTimeFile::ZelvoMetadataTelemetryComponentName).c_str(),
                                                         &p.telemetryIndices) == 0 &&
                      p.telemetryIndices.size() == 1 &&
                      movie.GetZelvoMetadataFrameRate(&duration, &p.telemetryTimeScale, 0) == 0 &&
                      movie.GetZelvoMetadataMediaStart(&mediaStart, 0) == 0 &&
                      movie.MapZelvoMetadataTrackIndexToGlobalTrackIndex(0, &global) == 0 &&
                      movie.GetZelvoMetadataNumberOfSamples(&count, global) == 0 &&
                      movie.GetZelvoMetadataContentsOfTimeToSampleTable(0, &table) == 0 && duration != 0;
  QuickTime64TimeCodeRecord record;
  uint32_t frameDuration = 0, timeScale = 0;
  uint8_t fps = 0;
  p.timeCodeReadable = reader.GetVideoTimeCode(&record, true) == 0 && movie.GetTimeCodeFrameDuration(&frameDuration) == 0 &&
                       movie.GetTimeCodeTimeScale(&timeScale) == 0 && movie.GetTimeCodeNumberOfRealFramesPerSecond(&fps) == 0;
  return true;
}

}  // namespace

bool QuickTime64FileUtilities::FilesAreSimilar(const std::string& path1, const std::string& path2, int concern) {
  QuickTimeReader<SyncFileReader> reader1, reader2;
  if (reader1.Open(path1) || reader2.Open(path2)) return false;
  JoinProperties a, b;
  // A failure on the first file skips the second, but both readers are still closed before the
  // result is looked at.
  bool gathered = Gather(reader1, a) && Gather(reader2, b);
  reader1.Close();
  reader2.Close();
  if (!gathered) return false;
  if (concern != kConcernJoin) return false;
  if (a.videoTimeScale != b.videoTimeScale || a.width != b.width || a.height != b.height) return false;
  if (a.videoTracks != b.videoTracks) return false;
  if (a.hSpacing != b.hSpacing || a.vSpacing != b.vSpacing || a.depth != b.depth || a.codecType != b.codecType ||
      a.vendor != b.vendor || a.codecVersion != b.codecVersion)
    return false;
  if (std::memcmp(a.codecName, b.codecName, sizeof a.codecName) != 0 || a.handlerName != b.handlerName) return false;
  if (a.sampleRate != b.sampleRate || a.supported != b.supported || a.soundTracks != b.soundTracks) return false;
  if (a.audioSampleDuration != b.audioSampleDuration || a.channels != b.channels || a.bytesPerSample != b.bytesPerSample ||
      a.bitsPerSample != b.bitsPerSample || a.dataFormat != b.dataFormat || a.bigEndian != b.bigEndian)
    return false;
  if (a.telemetryUsable != b.telemetryUsable || a.colorType != b.colorType) return false;
  // Compared only when usable, because a chain that stopped early may have left these fields
  // partly filled.
  if (a.telemetryUsable && (a.telemetryIndices != b.telemetryIndices || a.telemetryTimeScale != b.telemetryTimeScale))
    return false;
  // Only readability has to agree; the time codes themselves may differ.
  return a.timeCodeReadable == b.timeCodeReadable;
}

uint32_t QuickTime64FileUtilities::UpdateTagoraTags(const std::string& path, const std::set<uint32_t>& tags) {
  if (!haveFileAccessLock) return kAtomWrongState;
  pthread_mutex_lock(&fileAccessLock);
  // Releases the mutex on every way out. Being declared before the reader and the file, it is
  // destroyed after them, so both are gone before another rewrite can start.
  struct Unlock {
    ~Unlock() { pthread_mutex_unlock(&fileAccessLock); }
  } unlock;

  // Declared outside the block because they must outlive the reader, which is closed before the
  // file is opened for writing.
  uint64_t countOffset = 0, tagsOffset = 0, slotBytes = 0;
  {
    QuickTimeReader<SyncFileReader> reader;
    if (uint32_t status = reader.Open(path)) return status;
    if (uint32_t status = reader.GetOffsetToTagoraTags(&countOffset, &tagsOffset)) return status;
    UserDataAtom* udta = reader.GetMovieAtom().UserData();
    ZelvoTagoraTagAtom* atom = udta ? udta->TagoraTagAtom() : nullptr;
    if (!atom) return kAtomNotApplicable | kReadSide;
    // Four bytes per slot, widened to 64 bits first so that a large slot count cannot overflow the
    // product.
    slotBytes = uint64_t{atom->SlotCount()} * 4;
    reader.Close();
  }
  std::vector<uint8_t> slots;
  try {
    // Slots left without a tag are written as zeros, clearing old values. Allocating before the
    // file is opened for writing means that running out of memory leaves it untouched.
    slots.assign(slotBytes, 0);
  } catch (const std::bad_alloc&) {
    return kAtomOutOfMemory;
  }
  FileIO file;
  if (file.openWrite(path, FileIO::kWriteExisting)) return kAtomWrongState | kWriteSide;
  uint32_t placed = 0;
  // The set iterates in ascending order, so the largest tags are dropped when slots run out, and
  // the call still succeeds. With three slots, {500, 1200, 3000, 4500} stores the first three and
  // a count of 3.
  for (uint32_t tag : tags) {
    if (uint64_t{placed} * 4 >= slotBytes) break;
    // Big-endian, highest byte first: 1200 is 0x4B0 and becomes 00 00 04 B0.
    for (int i = 0; i < 4; ++i) slots[placed * 4 + i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
    ++placed;
  }
  // The slots first, then the count: an interrupted rewrite never counts slots it did not write.
  uint8_t count[4] = {static_cast<uint8_t>(placed >> 24), static_cast<uint8_t>(placed >> 16), static_cast<uint8_t>(placed >> 8),
                      static_cast<uint8_t>(placed)};
  // A failed slot write ends the chain before the count is touched, and a failing close fails the
  // call too.
  if (file.write(slots.data(), slots.size(), tagsOffset) || file.write(count, sizeof count, countOffset) || file.close())
    return kAtomWrongState | kWriteSide;
  return kAtomOK;
}
