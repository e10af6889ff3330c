#pragma once
// The sample layout that trimming and merging share. Planning walks the kept samples in write
// sessions (a chunk of every video track, then of every sound track, then the telemetry samples
// that trail the video by more than the allowed lag) and registers each sample's output place in
// the movie writer; copying then moves the samples from their sources in exactly that order,
// whole and undecoded, with one read-ahead request per session and source file. One thread at a
// time.

#include <cstdint>
#include <functional>
#include <vector>

#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"
#include "zelvo-lib-quicktime64/CGIBinWriter.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

class QuickTimeSampleInterleaver {
 public:
  using Reader = QuickTimeReader<SyncFileReader>;
  using Writer = CGIBinWriter<StdOutFileWriter>;

  // The kept samples [first, end) of one track of a source.
  struct Range {
    uint64_t first = 0;
    uint64_t end = 0;
  };
  struct VideoTrack {
    Range range;
    // The source track's time-to-sample table: every sample keeps its own duration.
    std::vector<MovaraQuickTime64Atom::TimeToSampleEntry> timeToSample;
    double sampleSeconds = 0;  // what one sample counts towards the session's chunk length
  };
  struct SoundTrack {
    Range range;
    uint32_t packetDuration = 0;  // media units of one packet
    double packetSeconds = 0;
    // The source track's time-to-sample table: a short last packet keeps its own duration.
    std::vector<MovaraQuickTime64Atom::TimeToSampleEntry> timeToSample;
  };
  struct Layout {
    Reader* videoSource = nullptr;
    Reader* audioSource = nullptr;
    Reader* telemetrySource = nullptr;
    uint32_t telemetryTrack = 0;  // among the telemetry source's 'meta' tracks
    std::vector<VideoTrack> video;
    std::vector<SoundTrack> audio;
    bool telemetry = false;
    Range telemetryRange;
    double telemetrySampleSeconds = 0;
    // A track's chunk in a session grows until it lasts this long.
    double chunkSeconds = 0.1;
    // The clock of video track 0 at its first sample; telemetry enters a session while that
    // clock is ahead of the telemetry's by more than `telemetryLag` seconds, or the video is done.
    double videoClockStart = 0;
    double telemetryLag = 1.0;
  };
  // (samples written, samples planned).
  using Progress = std::function<void(double done, double total)>;

  explicit QuickTimeSampleInterleaver(Layout layout);

  // The durations of the first `count` samples of a time-to-sample table (a table may claim more
  // samples than the track has).
  static std::vector<uint32_t> SampleDurations(const std::vector<MovaraQuickTime64Atom::TimeToSampleEntry>& table, uint64_t count);

  // Registers every kept sample in `writer`, the first at `offset`; lookups that fail carry
  // kReadSide, the writer's own refusals come back as they are.
  uint32_t Plan(Writer& writer, uint64_t offset);
  // The output offset after the last planned byte.
  uint64_t PlannedEnd() const { return plannedEnd_; }
  uint64_t PlannedSamples() const { return plannedSamples_; }
  const std::vector<QuickTime64FileUtilities::WriteSessionValues>& Sessions() const { return sessions_; }

  // Writes the planned samples through `writer`, whose prefix and `alreadyWritten` payload bytes
  // (the time-code sample) are out. `progress` hears after every session; the report that says
  // the copy is complete (done = total) comes only once all `payloadSize` bytes are written as
  // planned. Bytes that differ from the plan are an error (kWriteSide | kAtomWrongState).
  uint32_t Copy(Writer& writer, uint64_t alreadyWritten, uint64_t payloadSize, const Progress& progress);

 private:
  // The duration of sample `index` of video track `track` (0 past the table's end).
  uint32_t VideoSampleDuration(size_t track, uint64_t index) const;
  // The duration of packet `index` of sound track `track` (the track's packet duration past the
  // table's end).
  uint32_t AudioPacketDuration(size_t track, uint64_t index) const;

  Layout layout_;
  std::vector<std::vector<uint32_t>> videoDurations_;
  std::vector<std::vector<uint32_t>> audioDurations_;
  std::vector<QuickTime64FileUtilities::WriteSessionValues> sessions_;
  uint64_t plannedEnd_ = 0;
  uint64_t plannedSamples_ = 0;
};
