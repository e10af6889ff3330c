// Trimming: a time range of a movie copied sample by sample into a new movie whose movie atom
// comes first. The movie atom's size is measured with throw-away writers before any sample is
// placed, so the samples are written once, in interleaved sessions.

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "ZelvoMetadata/QuickTime/AtomStatus.h"
#include "zelvo-lib-quicktime64/CGIBinWriter.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"
#include "zelvo-lib-quicktime64/QuickTime64TagoraUtilities.h"
#include "zelvo-lib-quicktime64/QuickTime64TimeCodeUtilities.h"
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"
#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeSampleInterleaver.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

using namespace MovaraQuickTime64Atom;
using EditSegment = QuickTime64FileUtilities::EditSegment;
using Writer = CGIBinWriter<StdOutFileWriter>;

// Returns the index of the first sample whose end lies strictly after `time`, so a time exactly on
// a boundary belongs to the sample that starts there. With samples of 1001 at a scale of 30000,
// time 0.05 gives index 1, because the ends are 0.0334 and 0.0667. A negative time gives 0, and a
// time past the table gives the total sample count, which is no valid index, so callers clamp it.
uint32_t QuickTime64FileUtilities::findIndexClosestToTime(const std::vector<TimeToSampleEntry>& table, double time,
                                                          double timeScale) {
  uint32_t index = 0;
  double end = 0;
  for (const auto& entry : table) {
    for (uint32_t i = 0; i < entry.count; ++i) {
      // The scale is a double, so this division keeps the fraction; the running end is in seconds,
      // like `time`.
      end += entry.duration / timeScale;
      if (end > time) return index;
      ++index;
    }
  }
  return index;
}

// Adds up the durations of the first `index` samples, giving the start of that sample in seconds:
// index 3 with durations of 1001 at 30000 gives 0.1001. An index past the table gives the table's
// full length. It sums in the same order as findIndexClosestToTime, so the two agree on where a
// sample begins.
double QuickTime64FileUtilities::findTimeAtIndex(const std::vector<TimeToSampleEntry>& table, uint32_t index, double timeScale) {
  double time = 0;
  uint32_t done = 0;
  for (const auto& entry : table) {
    for (uint32_t i = 0; i < entry.count && done < index; ++i, ++done) time += entry.duration / timeScale;
    if (done >= index) break;
  }
  return time;
}

namespace {

// Everything one trim knows about its source and the output it plans.
class Trim {
 public:
  // Stores the request and hands the output to the writer; nothing is read or checked until Run.
  // The start and end may come in either order, since Segments sorts them.
  Trim(FileIO* input, FileIO* output, double start, double end, bool frameAccurate, unsigned flags,
       QuickTime64FileUtilities::TrimProgress progress, void* userData)
      : input_(input), start_(start), end_(end), frameAccurate_(frameAccurate), flags_(flags), progress_(progress),
        userData_(userData), writer_(output) {}

  // Steps returns early from many places, so both ends are closed here, whichever step failed. The
  // status returned is that of Steps.
  uint32_t Run() {
    uint32_t status = Steps();
    writer_.Close();
    reader_.Close();
    return status;
  }

 private:
  // The order matters, because each step fills members that the next ones read: Segments needs the
  // tracks and clocks, VideoTables needs the sample ranges, EstimatePreamble needs the finished
  // tables, and PlanSessions needs the estimated prefix. CompleteMovie then writes everything
  // before the payload, and Copy appends the samples. The first status other than zero ends the
  // trim.
  uint32_t Steps() {
    if (uint32_t status = OpenAndSelect()) return status;
    if (uint32_t status = Segments()) return status;
    Report();
    CopyUserData();
    if (uint32_t status = VideoTables()) return status;
    if (uint32_t status = EstimatePreamble()) return status;
    // The dry runs use writers of their own, so this one must still be inactive here; one already
    // active is refused.
    if (writer_.IsActive()) return kWriteSide;
    writer_.SetActive(true);
    if (uint32_t status = BuildTracks(writer_, false)) return status;
    if (uint32_t status = PlanSessions()) return status;
    if (uint32_t status = CompleteMovie()) return status;
    return Copy();
  }

  MovieAtom& Source() { return reader_.GetMovieAtom(); }

  // Opens the source and loads what the flags ask for. A kind that was not asked for, or that the
  // source lacks, leaves its vector empty or its flag false, and later steps test that instead of
  // the flags. Audio offsets depend on the video media start, so video is read first.
  uint32_t OpenAndSelect() {
    if (reader_.Open(input_) != 0) return kAtomCannotOpen;
    auto* header = Source().MovieHeader();
    // The movie time scale divides the movie, video, audio and telemetry track durations further
    // on, so zero is refused at once.
    if (header == nullptr || header->timeScale == 0) return kReadSide;
    movieScale_ = header->timeScale;
    movieDuration_ = static_cast<double>(header->duration) / movieScale_;
    if ((flags_ & QuickTime64FileUtilities::kKeepVideo) && Source().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), 0) != kNoTrack) {
      bool supported = false;
      for (uint32_t k = 0; Source().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), k) != kNoTrack; ++k) {
        QuickTimeVideoTrackInfo info;
        if (uint32_t status = info.read(&reader_, k)) return status;
        // A sample duration of 0 (a media duration shorter than the sample count) times nothing.
        if ((!info.avcC && !info.hvcC) || info.timeToSample.empty() || info.timeScale == 0 || info.sampleDuration == 0)
          return kAtomUnsupported;
        if (uint32_t status = reader_.IsSupportedZelvoSourceFile(&supported)) return status;
        if (supported) info.RestoreZelvoNames();
        video_.push_back(std::move(info));
      }
      // The first video track is the clock reference for the whole trim. Its track duration counts
      // in movie units but its media start in media units, so the two are divided by different
      // scales to reach seconds.
      const auto& v0 = video_.front();
      frameDuration_ = static_cast<double>(v0.sampleDuration) / v0.timeScale;
      videoTrackDuration_ = static_cast<double>(v0.trackDuration) / movieScale_;
      videoMediaStart_ = static_cast<double>(v0.mediaStart) / v0.timeScale;
    }
    if ((flags_ & QuickTime64FileUtilities::kKeepAudio) && Source().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("soun"), 0) != kNoTrack) {
      for (uint32_t k = 0; Source().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("soun"), k) != kNoTrack; ++k) {
        QuickTimeAudioTrackInfo info;
        if (uint32_t status = info.read(&reader_, k)) return status;
        if (info.sampleRate == 0) return kAtomUnsupported;
        audio_.push_back(std::move(info));
      }
      // The distance between the two media clocks, added later to turn a picture time into a sound
      // time. Sound starting at 2112 of 48000 (0.044 s) and a picture starting at 2002 of 30000
      // (0.0667 s) give about -0.0227 s. Without video the media start stays 0 and the sound's own
      // start is the offset.
      audioOffset_ = static_cast<double>(audio_.front().mediaStart) / audio_.front().sampleRate - videoMediaStart_;
    }
    hasMetadata_ = Source().HasZelvoMetadata();
    if ((flags_ & QuickTime64FileUtilities::kKeepTelemetry) && hasMetadata_) {
      if (uint32_t status = OpenTelemetry()) return status;
    }
    if ((flags_ & QuickTime64FileUtilities::kKeepTimeCode) && !video_.empty()) {
      uint32_t global = 0;
      // The time code is optional: if one of these reads fails, the trim goes on without it
      // instead of reporting an error.
      if (Source().GetVideoTimeCodeTrackIndex(&global) == 0 && reader_.GetVideoTimeCode(&timeCode_, true) == 0 &&
          Source().GetTimeCodeFrameDuration(&timeCodeFrameDuration_) == 0 && Source().GetTimeCodeTimeScale(&timeCodeTimeScale_) == 0) {
        timeCodeKept_ = true;
        // The copied track counts frames as the source's does: 30 a second at 29.97 (a truncated
        // 29 would misname every frame and lose the drop-frame count).
        if (Source().GetTimeCodeNumberOfRealFramesPerSecond(&timeCodeFramesPerSecond_) != 0 || timeCodeFramesPerSecond_ == 0) {
          // Dividing with round-up gives the nominal rate: (30000 + 1001 - 1) / 1001 is 30, and
          // 24000 with 1001 gives 24. The cap at 255 keeps the narrowing to eight bits from
          // wrapping.
          const uint64_t rounded = (uint64_t{video_.front().timeScale} + video_.front().sampleDuration - 1) / video_.front().sampleDuration;
          timeCodeFramesPerSecond_ = static_cast<uint8_t>(std::min<uint64_t>(rounded, 255));
        }
        // The time-code track sits below the picture, as wide as it: a size that track headers
        // cannot hold is not a movie this trim can copy.
        const auto& v0 = video_.front();
        // These are the same width and vertical position that BuildTracks hands to the time-code
        // track, so a bad size is caught before any output is laid out.
        if (!MovieAtom::FitsFixed16(v0.width) || !MovieAtom::FitsFixed16(static_cast<double>(v0.height) - 16.0)) return kAtomBadArgument;
      }
    }
    // With no picture, sound or telemetry selected there is no track to set the output's length,
    // and a time code alone does not count.
    if (video_.empty() && audio_.empty() && !telemetryKept_) return kAtomBadArgument;
    return kAtomOK;
  }

  // Reads the timing of the telemetry track and sets telemetryKept_ as its last act, so a failure
  // on the way leaves the flag false.
  uint32_t OpenTelemetry() {
    std::vector<uint32_t> indices;
    if (uint32_t status = Source().GetZelvoMetadataTrackIndices(QuickTimeFile::ZelvoMetadataTelemetryComponentName.data(), &indices)) {
      return ReadSide(status);
    }
    uint32_t global = Source().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("meta"), 0);
    if (global == kNoTrack || indices.empty()) return kReadSide | kAtomMissing;
    auto* trackHeader = Source().Tracks()[global]->TrackHeader();
    // An absent header or an empty track gives no duration to trim against, which Segments needs
    // when telemetry is the sole track.
    if (trackHeader == nullptr || trackHeader->duration == 0) return kAtomUnsupported;
    std::vector<TimeToSampleEntry> table;
    uint32_t sampleDuration = 0, timeScale = 0, mediaStart = 0, count = 0;
    uint32_t n = indices.front();
    if (uint32_t status = Source().GetZelvoMetadataContentsOfTimeToSampleTable(0, &table)) return ReadSide(status);
    if (uint32_t status = Source().GetZelvoMetadataFrameRate(&sampleDuration, &timeScale, n)) return ReadSide(status);
    if (uint32_t status = Source().GetZelvoMetadataMediaStart(&mediaStart, n)) return ReadSide(status);
    if (uint32_t status = Source().GetZelvoMetadataNumberOfSamples(&count, global)) return ReadSide(status);
    if (table.empty()) return kAtomUnsupported;
    if (timeScale == 0) return kReadSide;
    // The first run's duration stands for every telemetry sample from here on: index ranges and
    // start times are plain multiples of it, unlike the video, whose table is walked sample by
    // sample.
    telemetrySampleDuration_ = table.front().duration;
    telemetryTimeScale_ = timeScale;
    telemetryCount_ = count;
    telemetryDuration_ = static_cast<double>(trackHeader->duration) / movieScale_;
    telemetrySampleSeconds_ = static_cast<double>(telemetrySampleDuration_) / timeScale;
    telemetryMediaStart_ = static_cast<double>(mediaStart) / timeScale;
    // Plays the same part for telemetry as audioOffset_ does for sound: added to a picture time,
    // it gives a telemetry media time.
    telemetryOffset_ = telemetryMediaStart_ - videoMediaStart_;
    // A sample length of zero would later be a divisor, so such a track is reported as a read
    // failure.
    telemetryKept_ = telemetrySampleSeconds_ > 0;
    return telemetryKept_ ? kAtomOK : kReadSide;
  }

  // Turns the requested seconds into half-open sample ranges and edit offsets. Video goes first
  // because it can only start on a sync sample; the start it settles on, bounded0_, then moves the
  // sound and telemetry ranges so that the tracks stay together. Sound or telemetry sets the
  // bounds when there is no video.
  uint32_t Segments() {
    lo_ = std::min(start_, end_);
    double hi = std::max(start_, end_);
    // At least one segment exists even when the track kind is absent. Report, EstimatePreamble and
    // CompleteMovie read element 0 without asking, and then find an empty range with zero times.
    videoSegments_.assign(std::max<size_t>(1, video_.size()), {});
    audioSegments_.assign(std::max<size_t>(1, audio_.size()), {});
    if (!video_.empty()) {
      double s = lo_ + videoMediaStart_;
      if (telemetryKept_) {
        // Moves the start back to just inside the telemetry sample that holds it, if that is less
        // than a second away. With samples of 1.001 s and both media starts at 0, a start of 2.5
        // truncates to sample 2, or 2.002, and becomes 2.003. The millionth stops a start on a
        // boundary from rounding down into the previous sample; the added millisecond does the
        // same for the frame search.
        double g = std::trunc((s - telemetryMediaStart_ + 0.000001) / telemetrySampleSeconds_) * telemetrySampleSeconds_;
        if (s - g < 1.0) s = g + 0.001;
      }
      hiAdjusted_ = std::min(hi, videoTrackDuration_);
      // From here the bounds are in the picture's media time, so the media start is added to the
      // presentation time.
      bounded1_ = videoMediaStart_ + hiAdjusted_;
      for (size_t k = 0; k < video_.size(); ++k) {
        const auto& info = video_[k];
        EditSegment& seg = videoSegments_[k];
        const uint64_t frames = info.numberOfFrames;
        // Each video track is searched in its own table with its own scale, so tracks with
        // different frame rates get different indices for the same moment. Capping at the frame
        // count handles a start past the end.
        uint64_t a = std::min<uint64_t>(QuickTime64FileUtilities::findIndexClosestToTime(info.timeToSample, s, info.timeScale), frames);
        uint64_t b = QuickTime64FileUtilities::findIndexClosestToTime(info.timeToSample, bounded1_, info.timeScale);
        // Keeps the range from running backwards when the requested start lies beyond the adjusted
        // end.
        b = std::min(std::max(b, a), frames);
        // Back to the sync sample at or before the start; on to the next one after the end. Sample
        // numbers count from 1: a 0 names no sample, and one past the last frame ends at the last.
        uint32_t startNumber = 1;
        for (uint32_t sync : info.syncSamples) {
          if (sync != 0 && sync <= a + 1) startNumber = sync;
        }
        seg.startIndex = info.syncSamples.empty() ? 0 : startNumber - 1;
        // Example with sync samples 1, 31 and 61, a = 40 and b = 50: the last sync number not
        // above 41 is 31, so startIndex is 30; the first one not below 51 is 61, so endIndex is
        // 60. Frames 30 to 59 are copied, and the end index itself is excluded.
        auto next = info.syncSamples.lower_bound(static_cast<uint32_t>(b + 1));
        seg.endIndex = next == info.syncSamples.end() ? frames : std::min<uint64_t>(*next - 1, frames);
        for (uint32_t sync : info.syncSamples) {
          // Sync numbers are rebased so that the first copied frame is number 1: with a startIndex
          // of 30, source sample 31 becomes 1.
          if (sync >= seg.startIndex + 1 && sync < seg.endIndex + 1) seg.syncSamples.insert(static_cast<uint32_t>(sync - seg.startIndex));
        }
        // The first copied frame is listed as a sync sample even if the source's table is empty or
        // does not name it, so the output's table has at least one entry.
        if (seg.syncSamples.empty() || *seg.syncSamples.begin() != 1) seg.syncSamples.insert(1);
        seg.startTime = QuickTime64FileUtilities::findTimeAtIndex(info.timeToSample, static_cast<uint32_t>(seg.startIndex), info.timeScale);
        seg.endTime = QuickTime64FileUtilities::findTimeAtIndex(info.timeToSample, static_cast<uint32_t>(seg.endIndex), info.timeScale);
        seg.editOffsetSeconds = 0;
        // The duration runs from the key frame to the requested end, not to endTime. Frames copied
        // beyond that end to reach the next sync sample therefore lie outside the edit.
        seg.duration = bounded1_ - seg.startTime;
        bounded0_ = seg.startTime;
      }
    } else if (!audio_.empty()) {
      hiAdjusted_ = std::min(hi, static_cast<double>(audio_.front().trackDuration) / movieScale_);
      bounded0_ = lo_;
      bounded1_ = hiAdjusted_;
    } else {
      hiAdjusted_ = std::min(hi, telemetryDuration_);
      bounded0_ = lo_;
      bounded1_ = hiAdjusted_;
    }
    for (size_t k = 0; k < audio_.size(); ++k) {
      const auto& info = audio_[k];
      EditSegment& seg = audioSegments_[k];
      // The picture's bounds, moved onto the sound's media clock.
      double a0 = audioOffset_ + bounded0_, a1 = audioOffset_ + bounded1_;
      double d = static_cast<double>(info.sampleDuration) / info.sampleRate;
      const uint64_t n = info.numberOfSamples;
      if (d <= 0) return kReadSide;
      // The start rounds down and the end rounds up, so the copied packets cover the whole window.
      // With packets of 1024 at 48000 and a start of 1.0 s, 46.875 becomes packet 46, which begins
      // at 0.9813 s. The clamp is applied to the double, since converting a negative or oversized
      // double to an unsigned integer is undefined.
      seg.startIndex = static_cast<uint64_t>(std::clamp(std::floor(a0 / d), 0.0, static_cast<double>(n)));
      seg.endIndex = static_cast<uint64_t>(std::clamp(std::ceil(a1 / d), static_cast<double>(seg.startIndex), static_cast<double>(n)));
      seg.startTime = seg.startIndex * d;
      seg.endTime = seg.endIndex * d;
      seg.duration = a1 - seg.startTime;
      // What the edit must skip inside the first copied packet; in the example above, 1.0 - 0.9813
      // = 0.0187 s.
      seg.editOffsetSeconds = a0 - seg.startTime;
    }
    if (telemetryKept_) {
      double t0 = telemetryOffset_ + bounded0_, t1 = telemetryOffset_ + bounded1_;
      double d = telemetrySampleSeconds_;
      // As for sound, but with a millionth of a second added, so that a start meant to lie on a
      // sample boundary is not pushed into the sample before by rounding. At the other end, the
      // same addition takes in one more sample when the end lies exactly on a boundary.
      telemetry_.startIndex = static_cast<uint64_t>(std::clamp(std::floor((t0 + 0.000001) / d), 0.0, static_cast<double>(telemetryCount_)));
      telemetry_.endIndex = static_cast<uint64_t>(
          std::clamp(std::ceil((t1 + 0.000001) / d), static_cast<double>(telemetry_.startIndex), static_cast<double>(telemetryCount_)));
      telemetry_.startTime = telemetry_.startIndex * d;
      telemetry_.endTime = telemetry_.endIndex * d;
      telemetry_.editOffsetSeconds = t0 - telemetry_.startTime;
      telemetry_.duration = t1 - telemetry_.startTime;
    }
    // The movie lasts as long as its leading track: the first video track if there is one, then
    // the first sound track, then telemetry.
    outputDuration_ = !video_.empty() ? videoSegments_[0].duration
                      : !audio_.empty() ? audioSegments_[0].duration
                      : telemetryKept_ ? telemetry_.duration : 0;
    // Frame accuracy leaves the sample ranges as they are and changes the edits alone. With a
    // picture requested from 1.5 s, a media start of 0 and a key frame at 1.001 s, delta is 0.499
    // s: the edit skips that much more of the copied media and the duration shrinks by the same
    // amount.
    if (frameAccurate_) {
      double delta = video_.empty() ? lo_ : lo_ + videoMediaStart_ - videoSegments_[0].startTime;
      for (auto* segments : {&videoSegments_, &audioSegments_}) {
        for (auto& seg : *segments) {
          seg.editOffsetSeconds += delta;
          seg.duration -= delta;
        }
      }
      telemetry_.editOffsetSeconds += delta;
      telemetry_.duration -= delta;
      outputDuration_ -= delta;
    }
    // A track that starts after the window (sound whose media starts later than the picture's,
    // as an encoder's priming edit and B-frame delay make it) has nothing to skip: its edit
    // starts at its first sample rather than before the media.
    for (auto* segments : {&videoSegments_, &audioSegments_}) {
      for (auto& seg : *segments) {
        // This check must come before the max below: std::max(0.0, NaN) returns 0.0, so a NaN
        // would otherwise pass for a valid offset.
        if (!std::isfinite(seg.editOffsetSeconds) || !std::isfinite(seg.duration)) return kAtomBadArgument;
        seg.editOffsetSeconds = std::max(0.0, seg.editOffsetSeconds);
      }
    }
    if (!std::isfinite(telemetry_.editOffsetSeconds) || !std::isfinite(outputDuration_)) return kAtomBadArgument;
    telemetry_.editOffsetSeconds = std::max(0.0, telemetry_.editOffsetSeconds);
    return kAtomOK;
  }

  // Prints one row in the column order of Report's heading. The index casts match %llu, whatever
  // type the 64-bit integer has on the platform.
  void ReportLine(const char* kind, bool kept, const EditSegment& seg, double source) {
    std::printf("%s  %s  %8.3f %8.3f %8.3f   %5llu %5llu %5llu  %7.3f %7.3f\n", kind, kept ? "Y" : "N", seg.startTime, seg.endTime,
                seg.duration, static_cast<unsigned long long>(seg.startIndex), static_cast<unsigned long long>(seg.endIndex),
                static_cast<unsigned long long>(seg.endIndex - seg.startIndex), source, seg.editOffsetSeconds);
  }

  // Prints the plan to standard output once Segments has settled it and before any table is built,
  // so the figures are there even if a later step fails.
  void Report() {
    std::puts("                      ------- seconds -------   ----- index -----   -- EditList --");
    std::puts("           output     start     end  duration   start   end   dur   source    dest");
    std::puts("----------------------------------------------------------------------------------");
    std::printf("source media       %8.3f %8.3f %8.3f\n", 0.0, movieDuration_, movieDuration_);
    std::printf("requested trim     %8.3f %8.3f\n", start_, end_);
    std::printf("adjusted trim      %8.3f %8.3f %8.3f\n", lo_, hiAdjusted_, hiAdjusted_ - lo_);
    std::printf("bounded trim       %8.3f %8.3f %8.3f\n", bounded0_, bounded1_, outputDuration_);
    // An absent kind still has one empty segment, so its row appears with N and zeros. The
    // telemetry row depends on the source having metadata, not on the track being kept.
    for (const auto& seg : videoSegments_) ReportLine("video track   ", !video_.empty(), seg, videoMediaStart_);
    double audioStart = audio_.empty() ? 0 : static_cast<double>(audio_.front().mediaStart) / audio_.front().sampleRate;
    for (const auto& seg : audioSegments_) ReportLine("audio track   ", !audio_.empty(), seg, audioStart);
    if (hasMetadata_) ReportLine("metadata track", telemetryKept_, telemetry_, telemetryMediaStart_);
    std::puts("          NOTE: indices are zero-based of the form 'for (i = start; i < end; i++)'");
    std::fflush(stdout);
  }

  // Works on a copy, so the source's atom keeps its full contents. It needs the bounds and the
  // edit offset from Segments, and BuildTracks later attaches the trimmed copy to the dry-run
  // movies as well as the real one.
  void CopyUserData() {
    if (const UserDataAtom* source = Source().UserData()) {
      outputUserData_ = *source;
      QuickTime64TagoraUtilities::TrimUdtaTagoras(&outputUserData_, bounded0_ + videoSegments_[0].editOffsetSeconds,
                                                  bounded1_ + videoSegments_[0].editOffsetSeconds);
    }
  }

  // Cuts the per-sample tables of each video track down to its segment. The results stay in the
  // segment, because SetVideoTables applies them once per dry run and again to the real movie.
  uint32_t VideoTables() {
    for (size_t k = 0; k < video_.size(); ++k) {
      const auto& info = video_[k];
      EditSegment& seg = videoSegments_[k];
      // The table is read below by frame index, so it must have one entry per frame or be absent.
      if (!info.sampleDependencies.empty() && info.sampleDependencies.size() != info.numberOfFrames) return kReadSide;
      std::vector<CompositionOffsetEntry> offsets = info.compositionOffsets;
      // A single run of offset 0 says that no frame is reordered, so it is written out as zeros
      // below without being expanded.
      bool singleZero = offsets.size() == 1 && offsets.front().offset == 0;
      // A table with as many entries as frames is taken to be one entry per frame already; other
      // tables are treated as runs to expand.
      if (!offsets.empty() && !singleZero && offsets.size() != info.numberOfFrames) {
        // Counted first: runs that claim other than one offset per sample are refused unexpanded.
        uint64_t described = 0;
        for (const auto& run : offsets) described += run.count;
        if (described != info.numberOfFrames) return kReadSide;
        std::vector<CompositionOffsetEntry> expanded;
        if (uint32_t status = QuickTimeFile::ExpandCompositionOffsetsTable(offsets, &expanded)) return status;
        if (expanded.size() != info.numberOfFrames) return kReadSide;
        offsets = std::move(expanded);
      }
      // Per-sample durations kept as they are (variable frame rates included).
      auto durations = QuickTimeSampleInterleaver::SampleDurations(info.timeToSample, info.numberOfFrames);
      // Builds runs again from the single durations: 1001, 1001, 1001, 2002 becomes {3, 1001} and
      // {1, 2002}.
      for (uint64_t i = seg.startIndex; i < seg.endIndex && i < durations.size(); ++i) {
        if (!seg.timeToSamples.empty() && seg.timeToSamples.back().duration == durations[i]) {
          ++seg.timeToSamples.back().count;
        } else {
          seg.timeToSamples.push_back({1, durations[i]});
        }
      }
      // An empty range still gets one run of count 0, so the table is not left empty.
      if (seg.timeToSamples.empty()) seg.timeToSamples.push_back({0, 0});
      // Segments capped endIndex at the frame count and the checks above tied both tables to that
      // count, so the lookups by i stay in range.
      for (uint64_t i = seg.startIndex; i < seg.endIndex; ++i) {
        if (!offsets.empty()) seg.compositionOffsets.push_back(singleZero ? CompositionOffsetEntry{1, 0} : offsets[i]);
        if (!info.sampleDependencies.empty()) seg.sampleDependencies.push_back(info.sampleDependencies[i]);
      }
    }
    return kAtomOK;
  }

  // The tracks of the output on `writer`; a dry run adds (V, A, T) dummy samples, sets the tables
  // and finalises, so its movie atom size can be measured.
  uint32_t BuildTracks(Writer& writer, bool dry, int videoCount = 0, int audioCount = 0, int telemetryCount = 0) {
    MovieAtom& movie = writer.GetMovieAtom();
    // A made-up file position for the dummy samples. It grows through all the tracks, so no two
    // samples share a place; the real pass leaves it at 0.
    uint64_t offset = 0;
    for (size_t k = 0; k < video_.size(); ++k) {
      const auto& info = video_[k];
      uint32_t index = 0;
      if (uint32_t status = movie.CreateVideoTrack(info.width, info.height, info.horizontalPixelSpacing, info.verticalPixelSpacing,
                                                   info.bitDepth, info.codecType, info.vendor, info.codecVersion, info.codecName,
                                                   info.handlerName, &index)) {
        return WriteSide(status);
      }
      const auto& v0 = video_.front();
      // The front of the time table can be read because OpenAndSelect refused video tracks whose
      // table is empty.
      writer.SetVideoDurations(v0.timeToSample.front().duration, v0.timeScale, v0.timeToSample.front().duration);
      writer.SetVideoTrackCreated();
      uint32_t n = static_cast<uint32_t>(k);
      if (uint32_t status = writer.SetColorParameterType(info.colorParameterType, n)) return status;
      // The test of dry inside the condition makes the loop run zero times in the real pass.
      for (int i = 0; dry && i < videoCount; ++i, offset += 1000) {
        if (uint32_t status = writer.SetVideoSampleRetrievalInformation(offset, 1000, 0, n)) return status;
      }
      if (info.avcC) {
        if (uint32_t status = movie.SetAVCCAtom(&*info.avcC, n)) return WriteSide(status);
      }
      if (info.hvcC) {
        if (uint32_t status = movie.SetHVCCAtom(&*info.hvcC, n)) return WriteSide(status);
      }
      // The dry run sets the full trimmed tables, not dummy ones, so their real size is already in
      // the measurement. What is left to estimate is what the placement of further samples adds.
      if (dry) {
        if (uint32_t status = SetVideoTables(movie, k)) return status;
      }
    }
    for (size_t k = 0; k < audio_.size(); ++k) {
      const auto& info = audio_[k];
      uint32_t index = 0;
      if (uint32_t status = movie.CreateAudioTrack(info.channels, info.bytesPerSample, info.bitsPerSample, info.sampleRate,
                                                   info.dataFormat, info.endianness, &index)) {
        return WriteSide(status);
      }
      writer.SetAudioTrackCreated();
      uint32_t n = static_cast<uint32_t>(k);
      for (int i = 0; dry && i < audioCount; ++i, offset += 1125) {
        // One dummy chunk of three packets; 350 + 375 + 400 makes the 1125 bytes by which the
        // offset advances.
        if (uint32_t status = writer.SetCompressedAudioChunkRetrievalInformation(n, offset, info.sampleDuration, {350, 375, 400})) {
          return status;
        }
      }
      if (info.soundDescriptionExtension) {
        if (uint32_t status = movie.SetGenericSoundCompressionAtom(&*info.soundDescriptionExtension, n)) return WriteSide(status);
      }
      if (!dry && info.spatialAudio) {
        if (uint32_t status = movie.SetSA3DAtom(&*info.spatialAudio, n)) return WriteSide(status);
      }
    }
    if (telemetryKept_) {
      if (uint32_t status = writer.PrepareWriterForZelvoMetadataTelemetry(telemetrySampleDuration_, telemetryTimeScale_,
                                                                          telemetrySampleDuration_)) {
        return status;
      }
      for (int i = 0; dry && i < telemetryCount; ++i, offset += 20480) {
        if (uint32_t status = writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(offset, 20480, 0)) return status;
      }
    }
    if (timeCodeKept_) {
      const auto& v0 = video_.front();
      if (uint32_t status = writer.PrepareWriterForVideoTimeCode(timeCodeTimeScale_, timeCodeFrameDuration_, timeCodeFramesPerSecond_,
                                                                 static_cast<float>(v0.width), 16.0f,
                                                                 static_cast<float>(v0.height) - 16.0f)) {
        return status;
      }
      if (dry) {
        if (uint32_t status = writer.SetVideoTimeCode(offset, &timeCode_)) return status;
      }
    }
    // A source without user data gets none in the output, although outputUserData_ exists either
    // way.
    movie.SetUserDataAtom(Source().UserData() ? &outputUserData_ : nullptr);
    if (dry) {
      // The edits are zero here because this movie is only measured; the real offsets and duration
      // go in through CompleteMovie.
      if (uint32_t status = writer.FinalizeMoovAtom(0, 0, 0, 0)) return status;
      if (!writer.IsFinalized()) return kAtomWrongState;
    }
    return kAtomOK;
  }

  // Applies the tables made by VideoTables to track k. Tables the source lacked stay empty and are
  // skipped, so the output does not gain them; the sync table is set in any case, since Segments
  // put at least one entry in it.
  uint32_t SetVideoTables(MovieAtom& movie, size_t k) {
    const EditSegment& seg = videoSegments_[k];
    uint32_t n = static_cast<uint32_t>(k);
    if (uint32_t status = movie.SetContentsOfSyncSampleTable(seg.syncSamples, n)) return ReadSide(status);
    if (!seg.compositionOffsets.empty()) {
      if (uint32_t status = movie.SetContentsOfCompositionOffsetTable(seg.compositionOffsets, n)) return ReadSide(status);
    }
    if (!seg.sampleDependencies.empty()) {
      if (uint32_t status = movie.SetContentsOfSampleDependenciesTable(seg.sampleDependencies, n)) return ReadSide(status);
    }
    if (!video_[k].timeToSample.empty()) {
      if (uint32_t status = movie.SetContentsOfTimeToSampleTable(seg.timeToSamples, n)) return ReadSide(status);
    }
    return kAtomOK;
  }

  // Works out how many bytes to reserve ahead of the payload. The first dry run is the baseline
  // and the other three add one video sample, one audio chunk or one telemetry sample, so the
  // difference from the baseline is the cost of one more. A run adds its dummies to every track of
  // a kind, so the difference covers those tracks together.
  uint32_t EstimatePreamble() {
    const std::array<std::array<int, 3>, 4> counts{{{2, 2, 2}, {3, 2, 2}, {2, 3, 2}, {2, 2, 3}}};
    std::array<uint64_t, 4> sizes{};
    for (size_t pass = 0; pass < counts.size(); ++pass) {
      Writer dry;
      dry.SetActive(true);
      if (uint32_t status = BuildTracks(dry, true, counts[pass][0], counts[pass][1], counts[pass][2])) return status;
      if (uint32_t status = dry.GetTotalAtomStructureSize(&sizes[pass])) return status;
      // One more sample cannot make the movie atom smaller. The check also keeps the unsigned
      // subtractions below from wrapping round to huge sizes.
      if (pass > 0 && sizes[pass] < sizes[0]) return kWriteSide | kAtomWrongState;
    }
    const uint64_t base = sizes[0];
    // The growth is rounded up on purpose, by a factor and a floor, since the reserve must not
    // come out too small. If one more video sample adds 8 bytes, 16 are counted, and a range of
    // 300 frames reserves 301 * 16 = 4816. The floors also cover kinds that are absent, where the
    // difference is 0.
    const uint64_t videoGrowth = std::max<uint64_t>(2 * (sizes[1] - base), 12);
    const uint64_t audioGrowth = std::max<uint64_t>(sizes[2] - base, 8);
    const uint64_t telemetryGrowth = std::max<uint64_t>(4 * (sizes[3] - base), 12);
    const EditSegment& v0 = videoSegments_[0];
    const EditSegment& a0 = audioSegments_[0];
    // The +1 counts one sample more than the range holds, so an empty range still reserves
    // something, and 1024 bytes of slack come on top. This value becomes the file position where
    // the payload starts.
    prefix_ = base + (v0.endIndex - v0.startIndex + 1) * videoGrowth + (a0.endIndex - a0.startIndex + 1) * audioGrowth +
              (telemetry_.endIndex - telemetry_.startIndex + 1) * telemetryGrowth + 1024;
    return kAtomOK;
  }

  // Describes the chosen ranges to the interleaver and lets it assign output positions on the real
  // writer. It must follow BuildTracks, which creates the tracks, and EstimatePreamble, which
  // fixes where the payload begins.
  uint32_t PlanSessions() {
    QuickTimeSampleInterleaver::Layout layout;
    layout.videoSource = layout.audioSource = layout.telemetrySource = &reader_;
    for (size_t k = 0; k < video_.size(); ++k) {
      layout.video.push_back({{videoSegments_[k].startIndex, videoSegments_[k].endIndex}, video_[k].timeToSample, frameDuration_});
    }
    for (size_t k = 0; k < audio_.size(); ++k) {
      layout.audio.push_back({{audioSegments_[k].startIndex, audioSegments_[k].endIndex}, audio_[k].sampleDuration,
                              static_cast<double>(audio_[k].sampleDuration) / audio_[k].sampleRate, audio_[k].timeToSample});
    }
    layout.telemetry = telemetryKept_;
    layout.telemetryRange = {telemetry_.startIndex, telemetry_.endIndex};
    layout.telemetrySampleSeconds = telemetrySampleSeconds_;
    layout.chunkSeconds = 0.1;
    layout.videoClockStart = videoMediaStart_;
    // The interleaver can be built only once the layout is known, hence the optional; Copy relies
    // on it being filled here.
    interleaver_.emplace(std::move(layout));
    // A kept time code takes the first 4 bytes of the payload, so the media samples start right
    // after it.
    if (uint32_t status = interleaver_->Plan(writer_, prefix_ + (timeCodeKept_ ? 4 : 0))) return status;
    // Measured from the prefix, so the time code's 4 bytes are included: a prefix of 50000 and a
    // planned end of 1050004 give 1000004.
    payloadSize_ = interleaver_->PlannedEnd() - prefix_;
    return kAtomOK;
  }

  // Finishes the movie atom and writes all that precedes the media samples. It has to follow
  // PlanSessions, because the payload size is written here and the atom must hold the planned
  // sample positions before it is finalised.
  uint32_t CompleteMovie() {
    MovieAtom& movie = writer_.GetMovieAtom();
    for (size_t k = 0; k < video_.size(); ++k) {
      if (uint32_t status = SetVideoTables(movie, k)) return status;
    }
    if (timeCodeKept_) {
      const auto& v0 = video_.front();
      // The output's time code must name the frame shown first, so the source's starting code is
      // moved on by that many frames.
      const uint64_t frames = FirstShownFrame();
      std::string text = QuickTime64TimeCodeUtilities::GetTimeCode(
          v0.sampleDuration, v0.timeScale, static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX)),
          (timeCode_.flags & QuickTime64TimeCodeRecord::kDropFrame) != 0, timeCode_.hours, timeCode_.minutes, timeCode_.seconds,
          timeCode_.frames, ':');
      // A time code that cannot be advanced keeps the source's.
      int h = timeCode_.hours, m = timeCode_.minutes, s = timeCode_.seconds, f = timeCode_.frames;
      // A failed scan may already have stored some of the fields, so all four are put back
      // together instead of mixing old and new.
      if (std::sscanf(text.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) != 4) {
        h = timeCode_.hours, m = timeCode_.minutes, s = timeCode_.seconds, f = timeCode_.frames;
      }
      outputTimeCode_.Set(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), static_cast<uint8_t>(f),
                          timeCode_.reelName, timeCode_.flags, timeCodeFramesPerSecond_);
      // The position given is the start of the payload, where WriteVideoTimeCode puts the record
      // further down.
      if (uint32_t status = writer_.SetVideoTimeCode(prefix_, &outputTimeCode_)) return status;
    }
    // The creation time moves on by the trim's start, rounded to a whole second: 2.6 adds 3. A
    // negative start adds nothing.
    writer_.SetCreationAndModificationTimes(Source().MovieHeader()->creationTime +
                                            static_cast<uint64_t>(std::max(0.0, std::trunc(lo_ + 0.5))));
    if (uint32_t status = writer_.CopyVideoTransformationMatrices(Source(), static_cast<uint32_t>(video_.size()))) return status;
    if (uint32_t status = writer_.FinalizeMoovAtom(videoSegments_[0].editOffsetSeconds, audioSegments_[0].editOffsetSeconds,
                                                   telemetry_.editOffsetSeconds, outputDuration_)) {
      return status;
    }
    // The brand follows the first video track: mp41 when it is HEVC, otherwise avc1, which also
    // covers an output without video.
    uint32_t brand = !video_.empty() && video_.front().hvcC ? MakeFourCC("mp41") : MakeFourCC("avc1");
    if (uint32_t status = writer_.WriteFtypToMdatPrefix(payloadSize_, prefix_, brand)) return status;
    // Must come right after the prefix and before Copy, because the 4 bytes belong at the very
    // start of the payload.
    if (timeCodeKept_) {
      if (uint32_t status = writer_.WriteVideoTimeCode(&outputTimeCode_)) return status;
    }
    return kAtomOK;
  }

  // The source frame the output shows first, counted in whole media units so that a start on a
  // frame boundary names that frame: the kept key frame, plus, with frame accuracy, every frame
  // that starts before the edit's media time (the source's composition delay, its video media
  // start, already skipped as in the source).
  uint64_t FirstShownFrame() const {
    const EditSegment& seg = videoSegments_[0];
    const auto& v0 = video_.front();
    uint64_t frames = seg.startIndex;
    int64_t mediaTime = 0;
    // Without frame accuracy the kept key frame is the first one counted. The same answer serves
    // when the edit offset cannot be expressed in media units.
    if (!frameAccurate_ || !TrackAtom::EditMediaTime(seg.editOffsetSeconds, v0.timeScale, &mediaTime)) return frames;
    // Signed on purpose: an edit time smaller than the composition delay gives a negative value,
    // which adds no frames.
    const int64_t skipped = mediaTime - static_cast<int64_t>(v0.mediaStart);
    // Rounds up, because a frame that began before the edit's time is already past. With a
    // duration of 1001, a skip of 3003 adds 3 frames and 3004 adds 4. The divisor is not zero, as
    // OpenAndSelect refuses such tracks.
    if (skipped > 0) frames += (static_cast<uint64_t>(skipped) + v0.sampleDuration - 1) / v0.sampleDuration;
    return frames;
  }

  // Writes the samples in the order laid down by PlanSessions. Without a callback the report
  // function stays empty. The 4 passed for a kept time code stands for the bytes CompleteMovie has
  // already written, which payloadSize_ includes.
  uint32_t Copy() {
    QuickTimeSampleInterleaver::Progress report;
    if (progress_) report = [this](double done, double total) { progress_(userData_, done, total); };
    return interleaver_->Copy(writer_, timeCodeKept_ ? 4 : 0, payloadSize_, report);
  }

  // Borrowed from the caller, who must keep the file alive until Run returns.
  FileIO* input_;
  double start_, end_;
  bool frameAccurate_;
  unsigned flags_;
  QuickTime64FileUtilities::TrimProgress progress_;
  void* userData_;
  Writer writer_;
  QuickTimeReader<SyncFileReader> reader_;

  uint32_t movieScale_ = 0;
  double movieDuration_ = 0;
  std::vector<QuickTimeVideoTrackInfo> video_;
  std::vector<QuickTimeAudioTrackInfo> audio_;
  // These are all seconds, taken from the first video and audio tracks; the video values stay 0
  // when no video is kept.
  double frameDuration_ = 0, videoTrackDuration_ = 0, videoMediaStart_ = 0, audioOffset_ = 0;
  bool hasMetadata_ = false, telemetryKept_ = false;
  uint32_t telemetrySampleDuration_ = 0, telemetryTimeScale_ = 0, telemetryCount_ = 0;
  double telemetryDuration_ = 0, telemetrySampleSeconds_ = 0, telemetryMediaStart_ = 0, telemetryOffset_ = 0;
  bool timeCodeKept_ = false;
  QuickTime64TimeCodeRecord timeCode_, outputTimeCode_;
  uint32_t timeCodeFrameDuration_ = 0, timeCodeTimeScale_ = 0;
  uint8_t timeCodeFramesPerSecond_ = 0;

  // lo_ and hiAdjusted_ are presentation times, while bounded0_ and bounded1_ are on the picture's
  // media clock when there is video. All are in seconds.
  double lo_ = 0, hiAdjusted_ = 0, bounded0_ = 0, bounded1_ = 0, outputDuration_ = 0;
  std::vector<EditSegment> videoSegments_, audioSegments_;
  EditSegment telemetry_;
  UserDataAtom outputUserData_;
  // Both are byte counts: where the payload starts in the output, and how long it is with the time
  // code included.
  uint64_t prefix_ = 0, payloadSize_ = 0;
  std::optional<QuickTimeSampleInterleaver> interleaver_;
};

// Passes on every progress report but the one saying the trim is complete, which waits until the
// output is in place.
struct DeferredCompletion {
  QuickTime64FileUtilities::TrimProgress progress;
  void* userData;
  // A negative total means that no final report has been held back, so Complete stays silent.
  double total = -1;

  // Static so that its address fits the plain callback type, with the object passed as user data.
  // With a total of 1000, a report of 250 goes straight through and one of 1000 is only
  // remembered. It calls progress without a null test, so it may be installed only when there is a
  // callback, as TrimFile does.
  static void Report(void* self, double done, double total) {
    auto* deferred = static_cast<DeferredCompletion*>(self);
    if (done == total) {
      deferred->total = total;
    } else {
      deferred->progress(deferred->userData, done, total);
    }
  }
  // To be called once the output is in place. It repeats the held total as both values, so the
  // caller sees a normal final report.
  void Complete() const {
    if (progress && total >= 0) progress(userData, total, total);
  }
};

}  // namespace

// Trims between two files the caller has opened and still owns. Equal start and end are refused as
// an empty range, while reversed ones are accepted and sorted later. The SameFile test catches two
// handles on one file, which comparing the pointers cannot.
uint32_t QuickTime64FileUtilities::TrimFile(FileIO* input, FileIO* output, double start, double end, bool frameAccurate,
                                            unsigned flags, TrimProgress progress, void* userData) {
  if (input == nullptr || output == nullptr || input == output || start == end) return kAtomBadArgument;
  if (QuickTimeOutputFile::SameFile(*input, *output)) return kAtomBadArgument;
  auto trim = std::make_unique<Trim>(input, output, start, end, frameAccurate, flags, progress, userData);
  return trim->Run();
}

// Opens both paths, runs the trim on the open files and puts the output in place only if it
// succeeded. Failing to open the source or the target gives the read-side or write-side status.
uint32_t QuickTime64FileUtilities::TrimFile(const std::string& input, const std::string& output, double start, double end,
                                            bool frameAccurate, unsigned flags, TrimProgress progress, void* userData) {
  // The output must never be the input under another name: it would be truncated before it is read.
  if (input == output || QuickTimeOutputFile::SameFile(input, output)) return kAtomBadArgument;
  FileIO source;
  if (source.openRead(input) != FileIO::kOK) return kReadSide;
  QuickTimeOutputFile target;
  if (!target.Open(output)) return kWriteSide;
  DeferredCompletion deferred{progress, userData};
  // The callback's user data is the local `deferred`, which outlives the call. A null callback
  // stays null, so no reports are made for nobody.
  uint32_t status = TrimFile(&source, &target.File(), start, end, frameAccurate, flags, progress ? &DeferredCompletion::Report : nullptr,
                             &deferred);
  source.close();
  // Commit is tried only after a clean trim, and its failure becomes the result; the final
  // progress report therefore follows a successful commit and nothing else.
  if (status == 0 && !target.Commit()) status = kWriteSide;
  if (status == 0) deferred.Complete();
  return status;
}
