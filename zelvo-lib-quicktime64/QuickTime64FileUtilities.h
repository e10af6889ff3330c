#pragma once
// File operations around the QuickTime reader: whether two recordings can be joined as one, and
// the in-place rewrite of a movie's highlight tags. Results follow the QuickTime utilities' rule
// (0 success; 0x10000 reading side, 0x20000 writing side). Tag rewrites of the whole process are
// serialised by one lock; nothing else takes it.

#include <pthread.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ZelvoMetadata/IO/FileIO.h"
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"

using THREAD_POOL_LIB_LOCK = pthread_mutex_t;

// Initialises `lock` with default attributes; false without a lock or when that fails.
bool InitializeQuickTime64FileUtilitiesLock(THREAD_POOL_LIB_LOCK* lock);

class QuickTime64FileUtilities {
 public:
  // What a trim keeps (bits of its flags).
  static constexpr unsigned kKeepVideo = 1;
  static constexpr unsigned kKeepAudio = 2;
  static constexpr unsigned kKeepTelemetry = 4;
  static constexpr unsigned kKeepTimeCode = 8;

  // The samples of one track a trim or merge copies: [startIndex, endIndex), their media times,
  // the output edit's length and the pre-roll it skips (seconds), and, for video, the tables of
  // the kept samples (sync samples renumbered from 1; one composition offset per sample).
  struct EditSegment {
    uint64_t startIndex = 0;
    uint64_t endIndex = 0;
    double startTime = 0;
    double endTime = 0;
    double duration = 0;
    double editOffsetSeconds = 0;
    std::set<uint32_t> syncSamples;
    std::vector<MovaraQuickTime64Atom::TimeToSampleEntry> timeToSamples;
    std::vector<MovaraQuickTime64Atom::CompositionOffsetEntry> compositionOffsets;
    std::vector<uint8_t> sampleDependencies;
  };
  using WriteSessionValue = uint64_t;
  // One interleaved stretch of the output: the source sample indices of each track, in the order
  // they are written.
  struct WriteSessionValues {
    std::vector<std::vector<WriteSessionValue>> videoSampleLists;
    std::vector<std::vector<WriteSessionValue>> audioSampleLists;
    std::vector<WriteSessionValue> telemetrySampleList;
  };
  using TrimProgress = void (*)(void* userData, double done, double total);

  // Copies [start, end] seconds of the movie at `input` into a new movie at `output` without
  // re-encoding, cut at sync samples; `frameAccurate` hides the frames before `start` with the
  // edits. The output never replaces the input (the same file under any name is refused with 4)
  // and appears only when the trim succeeds: it is written beside the target and renamed.
  static uint32_t TrimFile(const std::string& input, const std::string& output, double start, double end, bool frameAccurate,
                           unsigned flags, TrimProgress progress, void* userData);
  static uint32_t TrimFile(FileIO* input, FileIO* output, double start, double end, bool frameAccurate, unsigned flags,
                           TrimProgress progress, void* userData);
  // The zero-based index of the sample holding `time` (a sample starting at it on a boundary).
  static uint32_t findIndexClosestToTime(const std::vector<MovaraQuickTime64Atom::TimeToSampleEntry>& table, double time,
                                         double timeScale);
  // The start time of sample `index`.
  static double findTimeAtIndex(const std::vector<MovaraQuickTime64Atom::TimeToSampleEntry>& table, uint32_t index,
                                double timeScale);

  // What a merge's metadata input gives the output; other values are ignored.
  enum MetadataDonationType : int {
    kMetadataDonationTelemetry = 1,  // the telemetry track
    kMetadataDonationUserData = 2,   // the user data, its highlight tags trimmed to the kept range
    kMetadataDonationTimeCode = 3,   // the time code
  };
  // A merge's flag: the sound tracks come from the metadata input.
  static constexpr unsigned kMergeAudioFromMetadataInput = 2;
  // A merge's duration that keeps everything from `start` on.
  static constexpr double kMergeToTheEnd = std::numeric_limits<double>::max();
  using MergeProgress = void (*)(const std::string& outputPath, double done, double total);

  // A new movie at `output` with the video and sound of `audioVideoInput` from `start` for
  // `duration` seconds, and what `donations` take from `metadataInput` (the camera's own
  // recording), aligned `telemetryStart` seconds into its telemetry (0: at `start`). No
  // re-encoding; the movie atom comes first. The output never replaces an input (the same file
  // under any name is refused with 4) and appears only when the merge succeeds. 0 or a status
  // (3 invalid operation, 4 invalid argument, 6 failed, 9 an input can't be opened, 10 the output
  // can't be made, reading-side 0x10000 and writing-side 0x20000 failures, 0x60002 no video).
  static int MergeFiles(const std::string& audioVideoInput, const std::string& metadataInput, const std::string& output,
                        const std::set<MetadataDonationType>& donations, double start, double duration, MergeProgress progress,
                        double telemetryStart, unsigned flags);
  static int MergeFiles(FileIO* audioVideoInput, FileIO* metadataInput, const std::string& output,
                        const std::set<MetadataDonationType>& donations, double start, double duration, MergeProgress progress,
                        double telemetryStart, unsigned flags);

  // The only concern there is: can the two files be joined as one recording.
  static constexpr int kConcernJoin = 1;

  // True when both files open and agree on everything a join needs (video format, sound format,
  // telemetry and time code); lengths may differ.
  static bool FilesAreSimilar(const std::string& path1, const std::string& path2, int concern);
  // Rewrites the tag count and slots of the file's highlight tag atom in place: the tags in
  // ascending order, as many as there are slots. Only those bytes of the file change.
  static uint32_t UpdateTagoraTags(const std::string& path, const std::set<uint32_t>& tags);

  static THREAD_POOL_LIB_LOCK fileAccessLock;
  static bool haveFileAccessLock;
};
