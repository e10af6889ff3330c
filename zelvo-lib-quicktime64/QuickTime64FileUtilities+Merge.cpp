// Merging: the video and sound of one movie (an edit or re-encode of a camera recording) joined
// with what the camera's own recording gives back — its telemetry track, time code and user data —
// into a new movie whose movie atom comes first. The movie atom's size is measured with
// throw-away writers, every sample's place is planned, then the samples are copied once.

#include <algorithm>
#include <array>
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
using Reader = QuickTimeReader<SyncFileReader>;

namespace {

// Also returned when an input is handed over as null, not just when a path fails to open.
constexpr int kMergeCannotOpenInput = 9;
// Covers an empty output path as well as an output file that cannot be opened.
constexpr int kMergeCannotOpenOutput = 10;
// Sound alone cannot be merged: track 0 of the video sets the timing of all the other tracks.
constexpr int kMergeNoVideoTrack = 0x60002;
// Room for the movie atom beyond its estimate.
constexpr uint64_t kPrefixSlack = 32768;

// Camera firmware lines whose files keep every edit offset at 0.
bool FirmwareKeepsZeroOffsets(const UserDataAtom* userData) {
  // The payload is taken as text up to its first zero byte, or whole when it has none, and is
  // compared by prefix, so whatever follows the six characters does not matter. A movie without
  // user data or without a firmware atom keeps its edit offsets.
  const ZelvoFirmwareAtom* firmware = userData ? userData->FirmwareAtom() : nullptr;
  if (firmware == nullptr) return false;
  const auto& payload = firmware->Payload();
  std::string text(payload.begin(), std::find(payload.begin(), payload.end(), uint8_t{0}));
  return text.size() >= 6 && (text.rfind("JX5.04", 0) == 0 || text.rfind("J62.07", 0) == 0);
}

// Calls `keep` with (samples kept, run) for each run of a run-length table (entries with a
// `count`) that holds samples of [first, last]; returns the samples the runs walked describe.
template <class Run, class Keep>
uint64_t KeptRuns(const std::vector<Run>& runs, uint64_t first, uint64_t last, Keep keep) {
  // Runs are taken as half-open ranges while `last` is inclusive, hence `last + 1`. With counts
  // 10, 20, 5 and samples 8 to 12, the first run gives min(10, 13) - 8 = 2 samples and the second
  // min(30, 13) - 10 = 3.
  uint64_t runStart = 0;
  for (const Run& run : runs) {
    const uint64_t runEnd = runStart + run.count;
    const uint64_t lo = std::max(runStart, first), hi = std::min(runEnd, last + 1);
    if (lo < hi) keep(hi - lo, run);
    runStart = runEnd;
    // The walk stops at the run that holds `last`, so the result is not the table's total: the
    // counts above return 30, not 35. A table that ends too early returns a number no larger than
    // `last`, which lets the caller notice it.
    if (runStart > last) break;
  }
  return runStart;
}

// One merge, run once: the track lists are appended to and never cleared, so a second Run on the
// same object would add every track again. Video track 0 leads: sound, telemetry, time code and
// user data are all placed from its kept segment.
class Merge {
 public:
  // Nothing is opened or checked here; MergeFiles has validated the numbers. The two files stay
  // the caller's and must outlive the object.
  Merge(FileIO* audioVideo, FileIO* metadata, const std::set<QuickTime64FileUtilities::MetadataDonationType>& donations, double start,
        double duration, double telemetryStart, unsigned flags)
      : audioVideo_(audioVideo), metadata_(metadata), donations_(donations), start_(start), duration_(duration),
        telemetryStart_(telemetryStart), flags_(flags) {}

  // Writes the merged movie to `out`; `progress` hears after every write session but the last.
  int Run(FileIO* out, const QuickTimeSampleInterleaver::Progress& progress) {
    // Whatever step failed, writer and readers are closed before the status goes back, so the
    // caller may commit the output afterwards. The writer does not exist yet when Steps stopped
    // before the first layout.
    int status = static_cast<int>(Steps(out, progress));
    if (writer_) writer_->Close();
    a_.Close();
    b_.Close();
    return status;
  }
  // Stays 0 until a layout has been planned; afterwards it belongs to the last attempt.
  uint64_t PlannedSamples() const { return interleaver_ ? interleaver_->PlannedSamples() : 0; }

 private:
  bool Donated(QuickTime64FileUtilities::MetadataDonationType type) const { return donations_.count(type) != 0; }
  // Track descriptions and sample bytes must come from the same file, so both ReadTracks and Plan
  // ask here instead of naming a reader.
  Reader& AudioSource() { return (flags_ & QuickTime64FileUtilities::kMergeAudioFromMetadataInput) ? b_ : a_; }

  // The order matters. The video segments come before the sound, which starts at the first kept
  // frame, and before the telemetry window, which is as long as the kept video. Time code and user
  // data read the telemetry's start. All of these must be settled before the prefix is estimated,
  // because each changes the size of the movie atom.
  uint32_t Steps(FileIO* out, const QuickTimeSampleInterleaver::Progress& progress) {
    if (uint32_t status = a_.Open(audioVideo_)) {
      std::puts("Failed to open the audio/video input file ");
      return status;
    }
    if (uint32_t status = b_.Open(metadata_)) {
      std::puts("Failed to open the metadata input file");
      return status;
    }
    if (uint32_t status = ReadTracks()) return status;
    if (Donated(QuickTime64FileUtilities::kMetadataDonationTelemetry)) FindTelemetry();
    // Taken from the camera's own recording and needed before any edit offset is worked out: the
    // video segments, the telemetry window and the user data all depend on it.
    zeroOffsets_ = FirmwareKeepsZeroOffsets(b_.GetMovieAtom().UserData());
    if (uint32_t status = VideoSegments()) return status;
    if (uint32_t status = AudioSegments()) return status;
    TelemetryWindow();
    Report();
    if (Donated(QuickTime64FileUtilities::kMetadataDonationTimeCode)) {
      if (uint32_t status = FindTimeCode()) return status;
    }
    if (Donated(QuickTime64FileUtilities::kMetadataDonationUserData)) DonateUserData();
    uint64_t prefix = 0;
    if (uint32_t status = EstimatePrefix(&prefix)) return status;
    // The movie atom must fit before the first sample; when it outgrows the estimate (offsets
    // past 4 GiB take 8 bytes each) the layout is planned again with the room it needs.
    for (int attempt = 0;; ++attempt) {
      // Each attempt needs a new writer, because tracks and sample places have already been added
      // to the old movie atom, and a larger prefix moves every sample.
      writer_ = std::make_unique<Writer>(out);
      writer_->SetActive(true);
      if (uint32_t status = BuildTracks(*writer_, false)) return status;
      if (uint32_t status = Plan(prefix)) return status;
      if (uint32_t status = CompleteMovie(prefix)) return status;
      uint64_t needed = 0;
      if (uint32_t status = writer_->GetTotalAtomStructureSize(&needed)) return status;
      // Added whatever the payload size is, so the room also suffices when the 16-byte header form
      // is chosen; the measured size counts the 8-byte one.
      needed += 8;  // the 64-bit media data header
      // Four layouts are tried at most. A movie atom that needs 5,000,000 bytes in a smaller
      // prefix is planned again with 5,032,768, so small growth from the new offsets still fits.
      if (needed <= prefix) break;
      if (attempt == 3) return kWriteSide | kAtomWrongState;
      prefix = needed + kPrefixSlack;
    }
    // Counted from the end of the prefix and not from the first planned sample, so the 4 time-code
    // bytes in front are part of the payload.
    const uint64_t payload = interleaver_->PlannedEnd() - prefix;
    const uint32_t brand = video_.front().hvcC ? MakeFourCC("mp41") : MakeFourCC("avc1");
    if (uint32_t status = writer_->WriteFtypToMdatPrefix(payload, prefix, brand)) return status;
    // These 4 bytes were registered directly behind the prefix, so they have to be written before
    // any other sample.
    if (timeCode_) {
      if (uint32_t status = writer_->WriteVideoTimeCode(&outputTimeCode_)) return status;
    }
    // A plan without write sessions leaves nothing to copy, and the prefix with its optional time
    // code is already the complete movie.
    if (interleaver_->Sessions().empty()) return kAtomOK;
    return interleaver_->Copy(*writer_, timeCode_ ? 4 : 0, payload, progress);
  }

  // Fills the track lists and settles the duration. One video track without an AVC or HEVC
  // configuration refuses the whole merge; it is not dropped quietly. The time scales and
  // durations checked for zero here are divided by later without another check.
  uint32_t ReadTracks() {
    bool supported = false;
    a_.IsSupportedZelvoSourceFile(&supported);
    for (uint32_t k = 0; a_.GetMovieAtom().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("vide"), k) != kNoTrack; ++k) {
      QuickTimeVideoTrackInfo info;
      info.read(&a_, k);
      if (!info.avcC && !info.hvcC) return kAtomUnsupported;
      // Nothing can be timed without these.
      if (info.timeScale == 0 || info.sampleDuration == 0 || info.numberOfFrames == 0) return kAtomUnsupported;
      if (supported) info.RestoreZelvoNames();
      video_.push_back(std::move(info));
    }
    if (video_.empty()) return kMergeNoVideoTrack;
    Reader& sound = AudioSource();
    for (uint32_t k = 0; sound.GetMovieAtom().FindGlobalTrackIndexOfTypeAtIndex(MakeFourCC("soun"), k) != kNoTrack; ++k) {
      QuickTimeAudioTrackInfo info;
      info.read(&sound, k);
      // A sound track with no samples is let through: its segment becomes empty, and the track is
      // still created.
      if (info.timeScale == 0 || info.sampleDuration == 0) return kAtomUnsupported;
      audio_.push_back(std::move(info));
    }
    // Must be decided before the duration is replaced below. Afterwards a merge to the end could
    // not be told from a trim to the full length, and the segments would be cut by time instead of
    // keeping every sample.
    trimRequested_ = start_ != 0 || duration_ != QuickTime64FileUtilities::kMergeToTheEnd;
    if (duration_ == QuickTime64FileUtilities::kMergeToTheEnd) {
      duration_ = static_cast<double>(video_.front().mediaDuration) / video_.front().timeScale;
    }
    return kAtomOK;
  }

  // Missing or inconsistent telemetry is no error: none is donated.
  void FindTelemetry() {
    // The telemetry flag is set only after every read has succeeded, so no later step meets
    // half-filled values. More than one telemetry track counts as none, since nothing tells which
    // one to take.
    MovieAtom& movie = b_.GetMovieAtom();
    std::vector<uint32_t> indices;
    if (movie.GetZelvoMetadataTrackIndices(QuickTimeFile::ZelvoMetadataTelemetryComponentName.data(), &indices) || indices.size() != 1) return;
    const uint32_t n = indices.front();
    uint32_t global = 0, sampleDuration = 0, timeScale = 0, mediaStart = 0, count = 0;
    std::vector<TimeToSampleEntry> table;
    if (movie.GetZelvoMetadataFrameRate(&sampleDuration, &timeScale, n) || movie.GetZelvoMetadataMediaStart(&mediaStart, n) ||
        movie.MapZelvoMetadataTrackIndexToGlobalTrackIndex(n, &global) || movie.GetZelvoMetadataNumberOfSamples(&count, global) ||
        movie.GetZelvoMetadataContentsOfTimeToSampleTable(n, &table) || table.empty()) {
      return;
    }
    // The first run's duration stands for all telemetry samples. TelemetryWindow divides by it and
    // by the time scale, so a zero in either means no telemetry.
    if (table.front().duration == 0 || timeScale == 0) return;
    telemetry_ = true;
    telemetryTrack_ = n;
    telemetrySampleDuration_ = table.front().duration;
    telemetryTimeScale_ = timeScale;
    telemetryCount_ = count;
    telemetryMediaStart_ = static_cast<double>(mediaStart) / timeScale;
  }

  // Turns the requested times into sample ranges, widens them to sync samples and cuts the
  // per-sample tables to match. Here `endIndex` is the last kept sample, inclusive, unlike in the
  // sound segments, where it is one past the last.
  uint32_t VideoSegments() {
    MovieAtom& movie = a_.GetMovieAtom();
    videoSegments_.assign(video_.size(), {});
    for (size_t i = 0; i < video_.size(); ++i) {
      const auto& info = video_[i];
      EditSegment& seg = videoSegments_[i];
      const auto n = static_cast<uint32_t>(i);
      const double scale = info.timeScale, mediaEnd = info.mediaDuration, mediaStart = info.mediaStart;
      const uint64_t frames = info.numberOfFrames;
      // `requested` is the media time in seconds at which the output should begin to show. The
      // edit offset is later measured from the first kept sample to this point.
      double requested = mediaStart / scale, first = 0, last = 0;
      if (trimRequested_) {
        requested += start_;
        // The microsecond keeps a product just below a whole number from losing a unit: 0.29 * 100
        // is 28.999999999999996 in a double and would truncate to 28. With scale 30000, start 2,
        // duration 3 and media start 1001, the range runs from 61001 to 151001.
        first = std::trunc((start_ + 0.000001) * scale) + mediaStart;
        last = first + std::trunc(scale * duration_);
      } else {
        uint64_t time = 0;
        // Without a trim the range starts at media time 0, even when the source's edit starts
        // later. Those leading samples are kept and skipped by the edit offset, as they were in
        // the source.
        if (uint32_t status = movie.SampleTime(frames - 1, &time, n)) return ReadSide(status);
        last = static_cast<double>(time);
      }
      // A start or end beyond the media is pulled back to it, and the end never falls before the
      // start. The index limits below rely on at least one frame, which ReadTracks has checked, so
      // `frames - 1` cannot wrap.
      first = std::clamp(first, 0.0, mediaEnd);
      last = std::clamp(last, first, mediaEnd);
      if (uint32_t status = movie.SampleIndex(static_cast<uint64_t>(first), &seg.startIndex, n)) return ReadSide(status);
      if (uint32_t status = movie.SampleIndex(static_cast<uint64_t>(last), &seg.endIndex, n)) return ReadSide(status);
      seg.endIndex = std::min(seg.endIndex, frames - 1);
      seg.startIndex = std::min(seg.startIndex, seg.endIndex);
      if (!info.syncSamples.empty()) {
        // Back to the sync sample at or before the start (the first one when the track starts
        // without one), on to the one at or after the end.
        auto atOrBefore = info.syncSamples.upper_bound(static_cast<uint32_t>(seg.startIndex + 1));
        // Sync tables number samples from 1, indices count from 0. With sync samples 1, 31 and 61
        // and a range of indices 40 to 50, upper_bound(41) finds 61 and the one before it is 31,
        // so the start index becomes 30. At the end, lower_bound(51) finds 61 and the end index
        // becomes 60.
        uint32_t startNumber = atOrBefore == info.syncSamples.begin() ? *atOrBefore : *std::prev(atOrBefore);
        seg.startIndex = startNumber - 1;
        // When the track starts without a sync sample, the start can move forward past the old
        // end; the range must not turn round.
        seg.endIndex = std::max(seg.endIndex, seg.startIndex);
        auto after = info.syncSamples.lower_bound(static_cast<uint32_t>(seg.endIndex + 1));
        // With no sync sample after the end, everything up to the track's last frame is kept.
        seg.endIndex = after == info.syncSamples.end() ? frames - 1 : *after - 1;
        // Every sync sample of the kept samples, the last one included.
        for (uint32_t number : info.syncSamples) {
          // Renumbered from 1 for the output: with 31 as the first kept sample, 31 becomes 1 and
          // 61 becomes 31.
          if (number >= startNumber && number <= seg.endIndex + 1) seg.syncSamples.insert(number - startNumber + 1);
        }
      }
      uint64_t startTime = 0;
      if (uint32_t status = movie.SampleTime(seg.startIndex, &startTime, n)) return ReadSide(status);
      // The distance from the first kept sample to the requested start, which the player must
      // decode but not show. With frames of 1001 at scale 30000, a request for frame 40 and a kept
      // start at frame 30 give 10010 / 30000, about 0.334 seconds. It is never negative, even if
      // the first kept sample comes after the request.
      seg.editOffsetSeconds = zeroOffsets_ ? 0 : std::max(0.0, requested - static_cast<double>(startTime) / scale);
      if (!info.compositionOffsets.empty()) {
        uint64_t covered = KeptRuns(info.compositionOffsets, seg.startIndex, seg.endIndex, [&](uint64_t count, const CompositionOffsetEntry& run) {
          seg.compositionOffsets.push_back({static_cast<uint32_t>(count), run.offset});
        });
        // The table ended at or before the first kept sample, so it says nothing about the
        // segment.
        if (covered <= seg.startIndex) return kAtomUnsupported;
      }
      // A dependency table too short for the kept samples would misdescribe them: left out.
      if (info.sampleDependencies.size() > seg.endIndex) {
        seg.sampleDependencies.assign(info.sampleDependencies.begin() + static_cast<std::ptrdiff_t>(seg.startIndex),
                                      info.sampleDependencies.begin() + static_cast<std::ptrdiff_t>(seg.endIndex + 1));
      }
      // Variable frame rates keep every sample's own duration.
      if (info.timeToSample.size() > 1) {
        KeptRuns(info.timeToSample, seg.startIndex, seg.endIndex, [&](uint64_t count, const TimeToSampleEntry& entry) {
          // Neighbouring runs of equal duration are joined, so more than one entry in the result
          // really means that durations differ. BuildTracks relies on that count to choose between
          // one duration for all samples and one for each.
          if (!seg.timeToSamples.empty() && seg.timeToSamples.back().duration == entry.duration) {
            seg.timeToSamples.back().count += static_cast<uint32_t>(count);
          } else {
            seg.timeToSamples.push_back({static_cast<uint32_t>(count), entry.duration});
          }
        });
      }
    }
    return kAtomOK;
  }

  // Sound begins where the kept video begins, at the sync sample and not at the requested start,
  // and its edit offset covers just the part of a packet that lies before that point. The video
  // time is read from the audio/video input even when the sound comes from the other file.
  uint32_t AudioSegments() {
    uint64_t videoStart = 0;
    if (uint32_t status = a_.GetMovieAtom().SampleTime(videoSegments_[0].startIndex, &videoStart, 0)) return ReadSide(status);
    const double t = static_cast<double>(videoStart) / video_.front().timeScale;
    audioSegments_.assign(audio_.size(), {});
    for (size_t k = 0; k < audio_.size(); ++k) {
      const auto& info = audio_[k];
      EditSegment& seg = audioSegments_[k];
      const double scale = info.timeScale, packet = info.sampleDuration;
      const double packets = info.numberOfSamples, all = packets * packet;
      double first = 0, last = 0;
      if (trimRequested_) {
        // Packets cannot be split, so the start goes back to a packet boundary and the edit skips
        // the rest. For video starting at 2 seconds, 48000 Hz and packets of 1024, 96000 leaves a
        // remainder of 768: the start is 95232, packet 93, and the edit offset 0.016 seconds.
        first = std::clamp(std::trunc(info.mediaStart + t * scale), 0.0, all);
        const double remainder = static_cast<double>(static_cast<uint64_t>(first) % info.sampleDuration);
        first -= remainder;
        seg.editOffsetSeconds = remainder / scale;
        last = first + std::trunc(scale * duration_);
      } else {
        // The end is exclusive: every packet, the last one included.
        last = all;
        seg.editOffsetSeconds = info.mediaStart / scale;
      }
      last = std::clamp(last, 0.0, all);
      // Sound that is over before the video starts gives both indices the packet count, an empty
      // range and no error.
      seg.startIndex = std::min<uint64_t>(static_cast<uint64_t>(first) / info.sampleDuration, info.numberOfSamples);
      seg.endIndex = std::min<uint64_t>(static_cast<uint64_t>(last) / info.sampleDuration, info.numberOfSamples);
    }
    return kAtomOK;
  }

  // Chooses the telemetry samples that cover the kept video, as a half-open range. With samples of
  // one second, a start of 2.5 and 3.2 seconds of video, the first is floor(2.5) = 2 and the end
  // is 2 + ceil(3.2) = 6, so samples 2 to 5 are copied.
  void TelemetryWindow() {
    if (!telemetry_) return;
    const double scale = telemetryTimeScale_, d = telemetrySampleDuration_;
    // A telemetry start of 0 means that none was given, and the telemetry then follows the video's
    // start.
    const double s = telemetryStart_ != 0 ? telemetryStart_ : start_;
    const double x = (s + telemetryMediaStart_) * scale + 0.000001;
    // Limiting the first sample to the count also keeps the bounds of the next clamp in order,
    // which std::clamp requires.
    telemetryFirst_ = static_cast<uint64_t>(std::clamp(std::floor(x / d), 0.0, static_cast<double>(telemetryCount_)));
    const auto& v0 = video_.front();
    const EditSegment& s0 = videoSegments_[0];
    const double kept = static_cast<double>(s0.endIndex - s0.startIndex) * v0.sampleDuration / v0.timeScale;
    telemetryEnd_ = static_cast<uint64_t>(std::clamp(std::trunc(telemetryFirst_ + std::ceil(kept * scale / d)),
                                                     static_cast<double>(telemetryFirst_), static_cast<double>(telemetryCount_)));
    // The start of the first copied sample, so rounded down from the requested time: 2.0 in the
    // example above. Time code, user data and creation time use this value, which stays 0 when no
    // telemetry is donated.
    telemetryStartSeconds_ = telemetryFirst_ * d / scale;
    // The copy already starts at the telemetry start: the edit skips what the video's does, so
    // the first payload lines up with the first kept frame.
    telemetryEditOffset_ = zeroOffsets_ ? 0 : s0.editOffsetSeconds;
  }

  // Prints the plan and changes nothing. Seconds are sample indices multiplied by one nominal
  // duration, so they are approximate for variable frame rates. The video rows add one to the
  // count because their end index is inclusive.
  void Report() const {
    const auto& v0 = video_.front();
    const double seconds = static_cast<double>(v0.mediaDuration) / v0.timeScale;
    std::puts("                            ------- seconds -------   ----- index -----   -- EditList --");
    std::puts("                 output     start     end  duration   start   end   dur   source    dest");
    std::puts("----------------------------------------------------------------------------------------");
    std::printf("source media             %8.3f %8.3f %8.3f\n", 0.0, seconds, seconds);
    std::printf("video requested trim     %8.3f %8.3f %8.3f\n", start_, start_ + duration_, duration_);
    std::printf("zvmf requested trim      %8.3f %8.3f %8.3f\n", telemetryStart_, telemetryStart_ + duration_, duration_);
    auto row = [](const char* kind, uint64_t first, uint64_t end, uint64_t count, double unit, double source, double dest) {
      std::printf("%s %8.3f %8.3f %8.3f   %5u %5u %5u  %7.3f %7.3f\n", kind, first * unit, end * unit, (end - first) * unit,
                  static_cast<unsigned>(first), static_cast<unsigned>(end), static_cast<unsigned>(count), source, dest);
    };
    for (size_t i = 0; i < video_.size(); ++i) {
      const auto& seg = videoSegments_[i];
      row("video track             ", seg.startIndex, seg.endIndex, seg.endIndex - seg.startIndex + 1,
          static_cast<double>(video_[i].sampleDuration) / video_[i].timeScale, static_cast<double>(video_[i].mediaStart) / video_[i].timeScale,
          seg.editOffsetSeconds);
    }
    for (size_t k = 0; k < audio_.size(); ++k) {
      const auto& seg = audioSegments_[k];
      row("audio track             ", seg.startIndex, seg.endIndex, seg.endIndex - seg.startIndex,
          static_cast<double>(audio_[k].sampleDuration) / audio_[k].timeScale, static_cast<double>(audio_[k].mediaStart) / audio_[k].timeScale,
          seg.editOffsetSeconds);
    }
    // Without telemetry the time scale is 0; the unit is set to 0 instead of dividing by it, and
    // the row prints zeros.
    const double unit = telemetry_ ? static_cast<double>(telemetrySampleDuration_) / telemetryTimeScale_ : 0;
    row("metadata track          ", telemetryFirst_, telemetryEnd_, telemetryEnd_ - telemetryFirst_, unit, telemetryMediaStart_,
        telemetryEditOffset_);
    std::fflush(stdout);
  }

  // A time code that cannot be read is no error: none is donated. A picture whose size the
  // time-code track's header cannot hold is refused.
  uint32_t FindTimeCode() {
    // The flag is raised at the very end, so each early return leaves the output without a
    // time-code track.
    MovieAtom& movie = b_.GetMovieAtom();
    if (b_.GetVideoTimeCode(&donorTimeCode_, true) || movie.GetTimeCodeFrameDuration(&timeCodeFrameDuration_) ||
        movie.GetTimeCodeTimeScale(&timeCodeTimeScale_) || movie.GetTimeCodeNumberOfRealFramesPerSecond(&timeCodeFramesPerSecond_) ||
        timeCodeFrameDuration_ == 0) {
      return kAtomOK;
    }
    // The output's first shown frame is the input's frame at `start`, or, from the start, the
    // metadata input's at the telemetry start; a count of frames past 32 bits advances nothing.
    const double at = start_ != 0 ? start_ : telemetryStartSeconds_;
    // For example, 10 seconds at scale 30000 with frames of 1001 is 299.7, so the time code
    // advances by 299 frames.
    const double frames = std::trunc(at * timeCodeTimeScale_ / timeCodeFrameDuration_);
    // Written as a negated range so that a NaN is turned away too; converting a value outside the
    // range to 32 bits would be undefined.
    if (!(frames >= 0 && frames < 4294967296.0)) return kAtomOK;
    const auto& v0 = video_.front();
    // The same width and reduced height go into the time-code track in BuildTracks, so they are
    // tested before the flag commits the merge to that track.
    if (!MovieAtom::FitsFixed16(v0.width) || !MovieAtom::FitsFixed16(static_cast<double>(v0.height) - 16.0)) return kAtomBadArgument;
    timeCode_ = true;
    timeCodeFrameOffset_ = static_cast<uint32_t>(frames);
    return kAtomOK;
  }

  // Works on a copy, so the atom inside the reader keeps its full contents and just the output's
  // version is trimmed.
  void DonateUserData() {
    const UserDataAtom* source = b_.GetMovieAtom().UserData();
    if (source == nullptr) return;
    userData_ = *source;
    const auto& v0 = video_.front();
    const EditSegment& s0 = videoSegments_[0];
    const double unit = static_cast<double>(v0.sampleDuration) / v0.timeScale;
    // The clip's window in the camera's timeline, counted once: from the start, where the
    // telemetry start puts it (the telemetry copied from there when there is one), the edit's
    // skip added as the telemetry's is.
    const double clipStart = telemetry_ ? telemetryStartSeconds_ : telemetryStart_;
    // With a start given, index time plus edit offset is already the requested time: a sync frame
    // at 1.2 seconds and an offset of 0.8 give 2.0. Without one, the video is a clip that begins
    // at 0 on its own timeline, so the camera time of its beginning is added.
    const double shift = start_ == 0 ? clipStart + (zeroOffsets_ ? 0 : s0.editOffsetSeconds) : s0.editOffsetSeconds;
    QuickTime64TagoraUtilities::TrimUdtaTagoras(&*userData_, s0.startIndex * unit + shift, s0.endIndex * unit + shift);
  }

  // Shared by the dry runs and the real movie, so both carry the same tables and the measured size
  // holds. It must run before the movie atom is finalised.
  uint32_t SetVideoTables(MovieAtom& movie, size_t k) const {
    const EditSegment& seg = videoSegments_[k];
    const auto n = static_cast<uint32_t>(k);
    // A source without a sync table has only sync samples; so has the output then.
    if (!video_[k].syncSamples.empty()) {
      if (uint32_t status = movie.SetContentsOfSyncSampleTable(seg.syncSamples, n)) return ReadSide(status);
    }
    if (!seg.compositionOffsets.empty()) {
      if (uint32_t status = movie.SetContentsOfCompositionOffsetTable(seg.compositionOffsets, n)) return ReadSide(status);
    }
    if (!seg.sampleDependencies.empty()) {
      if (uint32_t status = movie.SetContentsOfSampleDependenciesTable(seg.sampleDependencies, n)) return ReadSide(status);
    }
    if (!seg.timeToSamples.empty()) {
      if (uint32_t status = movie.SetContentsOfTimeToSampleTable(seg.timeToSamples, n)) return ReadSide(status);
    }
    return kAtomOK;
  }

  // The output's tracks: video, sound, time code, telemetry. A dry run ignores what its codec
  // configuration setters say.
  uint32_t BuildTracks(Writer& writer, bool dry) {
    // Tracks are addressed afterwards by their position in the source lists, so they have to be
    // created in exactly that order. The dry runs use the same code, which is what makes their
    // sizes comparable.
    MovieAtom& movie = writer.GetMovieAtom();
    const auto& v0 = video_.front();
    for (size_t j = 0; j < video_.size(); ++j) {
      const auto& info = video_[j];
      const auto n = static_cast<uint32_t>(j);
      uint32_t index = 0;
      if (uint32_t status = movie.CreateVideoTrack(info.width, info.height, info.horizontalPixelSpacing, info.verticalPixelSpacing,
                                                   info.bitDepth, info.codecType, info.vendor, info.codecVersion, info.codecName,
                                                   info.handlerName, &index)) {
        return WriteSide(status);
      }
      // One duration for every sample unless they differ (then each registration brings its own).
      writer.SetVideoDurations(v0.sampleDuration, v0.timeScale, videoSegments_[0].timeToSamples.size() < 2 ? v0.sampleDuration : 0);
      writer.SetVideoTrackCreated();
      if (uint32_t status = writer.SetColorParameterType(info.colorParameterType, n)) return status;
      if (info.avcC) {
        if (uint32_t status = movie.SetAVCCAtom(&*info.avcC, n); status && !dry) return WriteSide(status);
      }
      if (info.hvcC) {
        if (uint32_t status = movie.SetHVCCAtom(&*info.hvcC, n); status && !dry) return WriteSide(status);
      }
    }
    for (size_t k = 0; k < audio_.size(); ++k) {
      const auto& info = audio_[k];
      const auto n = static_cast<uint32_t>(k);
      uint32_t index = 0;
      if (uint32_t status = movie.CreateAudioTrack(info.channels, info.bytesPerSample, info.bitsPerSample, info.sampleRate,
                                                   info.dataFormat, info.endianness, &index)) {
        return WriteSide(status);
      }
      writer.SetAudioTrackCreated();
      if (info.soundDescriptionExtension) {
        if (uint32_t status = movie.SetGenericSoundCompressionAtom(&*info.soundDescriptionExtension, n); status && !dry) {
          return WriteSide(status);
        }
      }
      if (info.spatialAudio) {
        if (uint32_t status = movie.SetSA3DAtom(&*info.spatialAudio, n); status && !dry) return WriteSide(status);
      }
    }
    if (timeCode_) {
      if (uint32_t status = writer.PrepareWriterForVideoTimeCode(timeCodeTimeScale_, timeCodeFrameDuration_, timeCodeFramesPerSecond_,
                                                                 static_cast<float>(v0.width), 16.0f,
                                                                 static_cast<float>(v0.height) - 16.0f)) {
        return status;
      }
      // A dry run registers the donor's record at once, since just the size matters and the reel
      // name is the same in the final record. The real one waits for CompleteMovie, where the
      // advanced time code is known.
      if (dry) {
        if (uint32_t status = writer.SetVideoTimeCode(0, &donorTimeCode_)) return status;
      }
    }
    if (telemetry_) {
      if (uint32_t status = writer.PrepareWriterForZelvoMetadataTelemetry(telemetrySampleDuration_, telemetryTimeScale_,
                                                                          telemetrySampleDuration_)) {
        return status;
      }
    }
    return kAtomOK;
  }

  // The size of a dry run's finished prefix with (video, audio, telemetry) dummy samples.
  uint32_t DryRunSize(int videoCount, int audioCount, int telemetryCount, uint64_t* size) {
    // A writer without a file stands for standard output, but nothing reaches it here: samples are
    // only registered, and no prefix or sample bytes are written.
    Writer dry;
    dry.SetActive(true);
    if (uint32_t status = BuildTracks(dry, true)) return status;
    dry.GetMovieAtom().SetUserDataAtom(userData_ ? &*userData_ : nullptr);
    uint64_t offset = timeCode_ ? 4 : 0;
    for (int i = 0; i < videoCount; ++i) {
      for (size_t j = 0; j < video_.size(); ++j) {
        // Sizes differ from sample to sample on purpose: a QuickTime sample-size table can store
        // one common size in place of a list, and equal sizes would then hide what each further
        // sample costs.
        const uint32_t bytes = 1024 + 10 * i + static_cast<uint32_t>(j);
        if (uint32_t status = dry.SetVideoSampleRetrievalInformation(offset, bytes, video_.front().sampleDuration, static_cast<uint32_t>(j))) {
          return status;
        }
        offset += bytes;
      }
    }
    for (int i = 0; i < audioCount; ++i) {
      for (size_t k = 0; k < audio_.size(); ++k) {
        // `b` is always even, so `b | 1` is `b + 1` and the two packets of a chunk never have
        // equal sizes: 512 and 513, then 612 and 613.
        const uint32_t b = 512 + 100 * i + 10 * static_cast<uint32_t>(k);
        if (uint32_t status = dry.SetCompressedAudioChunkRetrievalInformation(static_cast<uint32_t>(k), offset, 1024, {b, b | 1})) {
          return status;
        }
        offset += b + (b | 1);
      }
    }
    for (int j = 0; telemetry_ && j < telemetryCount; ++j) {
      if (uint32_t status = dry.SetZelvoMetadataTelemetrySampleRetrievalInformation(offset, 1560 + j, 0)) return status;
      offset += 1560 + j;
    }
    // These are the full tables of the real segment, not ones cut to the few dummy samples, so
    // their whole size is already in the base measurement.
    for (size_t k = 0; k < video_.size(); ++k) {
      if (uint32_t status = SetVideoTables(dry.GetMovieAtom(), k)) return status;
    }
    if (uint32_t status = dry.FinalizeMoovAtom(1.0, 1.0, 1.0, 0)) return status;
    if (!dry.IsFinalized()) return kAtomWrongState;
    return dry.GetTotalAtomStructureSize(size);
  }

  // Measures a movie with two samples of each kind, then three more with one extra video, audio or
  // telemetry sample. The differences are the cost of one sample, and they are multiplied by the
  // planned numbers.
  uint32_t EstimatePrefix(uint64_t* prefix) {
    const std::array<std::array<int, 3>, 4> counts{{{2, 2, 2}, {3, 2, 2}, {2, 3, 2}, {2, 2, 3}}};
    std::array<uint64_t, 4> sizes{};
    for (size_t p = 0; p < counts.size(); ++p) {
      if (uint32_t status = DryRunSize(counts[p][0], counts[p][1], counts[p][2], &sizes[p])) return status;
    }
    const uint64_t base = sizes[0];
    auto growth = [&](size_t p) -> int64_t { return static_cast<int64_t>(sizes[p]) - static_cast<int64_t>(base); };
    // One more sample must make the movie atom larger. A zero or negative difference would make
    // the estimate useless, and a negative one would wrap in the unsigned products below. Kinds of
    // track the output lacks are exempt.
    if (growth(1) <= 0 || (!audio_.empty() && growth(2) <= 0) || (telemetry_ && growth(3) <= 0)) return kWriteSide | kAtomWrongState;
    const EditSegment& v0 = videoSegments_[0];
    // A step adds a sample to every track of its kind, so the count of track 0 stands for the
    // others. Variable frame rates get 4 more bytes per sample. The two samples already in the
    // base are counted again, which errs on the large side.
    uint64_t estimate = base + (v0.endIndex + 1 - v0.startIndex) * (growth(1) + (video_.front().timeToSample.size() > 1 ? 4 : 0));
    if (!audio_.empty()) estimate += (audioSegments_[0].endIndex + 1 - audioSegments_[0].startIndex) * growth(2);
    if (telemetry_) estimate += (telemetryEnd_ - telemetryFirst_ + 1) * growth(3);
    *prefix = estimate + kPrefixSlack;
    return kAtomOK;
  }

  // Registers every sample's place in the current writer, whose tracks must exist by then. Places
  // are absolute file offsets, so a changed prefix needs a new plan, and the emplace below
  // replaces the former one.
  uint32_t Plan(uint64_t prefix) {
    QuickTimeSampleInterleaver::Layout layout;
    layout.videoSource = &a_;
    layout.audioSource = &AudioSource();
    layout.telemetrySource = &b_;
    layout.telemetryTrack = telemetryTrack_;
    for (size_t k = 0; k < video_.size(); ++k) {
      // The segment's last video sample is kept.
      layout.video.push_back({{videoSegments_[k].startIndex, videoSegments_[k].endIndex + 1}, video_[k].timeToSample,
                              static_cast<double>(video_[k].sampleDuration) / video_[k].timeScale});
    }
    // Sound ranges already end one past the last packet, so nothing is added here as it is for
    // video.
    for (size_t k = 0; k < audio_.size(); ++k) {
      layout.audio.push_back({{audioSegments_[k].startIndex, audioSegments_[k].endIndex}, audio_[k].sampleDuration,
                              static_cast<double>(audio_[k].sampleDuration) / audio_[k].timeScale, audio_[k].timeToSample});
    }
    layout.telemetry = telemetry_;
    layout.telemetryRange = {telemetryFirst_, telemetryEnd_};
    layout.telemetrySampleSeconds = telemetry_ ? static_cast<double>(telemetrySampleDuration_) / telemetryTimeScale_ : 0;
    layout.chunkSeconds = 0.5;
    interleaver_.emplace(std::move(layout));
    return interleaver_->Plan(*writer_, prefix + (timeCode_ ? 4 : 0));
  }

  // Runs after Plan, when all samples are registered, and ends by finalising the movie atom, which
  // can be done once per writer. User data, time code, matrices and tables therefore all come
  // before that call.
  uint32_t CompleteMovie(uint64_t prefix) {
    MovieAtom& movie = writer_->GetMovieAtom();
    movie.SetUserDataAtom(userData_ ? &*userData_ : nullptr);
    if (timeCode_) {
      const auto& v0 = video_.front();
      const QuickTime64TimeCodeRecord& donor = donorTimeCode_;
      std::string text = QuickTime64TimeCodeUtilities::GetTimeCode(v0.sampleDuration, v0.timeScale, timeCodeFrameOffset_,
                                                                   (donor.flags & QuickTime64TimeCodeRecord::kDropFrame) != 0, donor.hours,
                                                                   donor.minutes, donor.seconds, donor.frames, ':');
      // A time code that cannot be advanced keeps the donor's.
      int h = donor.hours, m = donor.minutes, s = donor.seconds, f = donor.frames;
      // A partial match may already have overwritten some of the fields, so all four are put back
      // together.
      if (std::sscanf(text.c_str(), "%d:%d:%d:%d", &h, &m, &s, &f) != 4) h = donor.hours, m = donor.minutes, s = donor.seconds, f = donor.frames;
      outputTimeCode_.Set(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), static_cast<uint8_t>(f), donor.reelName,
                          donor.flags, timeCodeFramesPerSecond_);
      if (uint32_t status = writer_->SetVideoTimeCode(prefix, &outputTimeCode_)) return status;
    }
    // The camera's creation time moves forward by the clip's start, rounded to whole seconds: 2.4
    // adds 2 and 2.6 adds 3. A missing movie header counts as time 0.
    const double x = start_ != 0 ? start_ : telemetryStartSeconds_ + telemetryEditOffset_;
    const MovieHeaderAtom* header = b_.GetMovieAtom().MovieHeader();
    writer_->SetCreationAndModificationTimes((header ? header->creationTime : 0) + static_cast<uint64_t>(std::max(0.0, std::trunc(x + 0.5))));
    if (uint32_t status = writer_->CopyVideoTransformationMatrices(a_.GetMovieAtom(), static_cast<uint32_t>(video_.size()))) return status;
    for (size_t k = 0; k < video_.size(); ++k) {
      if (uint32_t status = SetVideoTables(movie, k)) return status;
    }
    return writer_->FinalizeMoovAtom(videoSegments_[0].editOffsetSeconds, audio_.empty() ? 0 : audioSegments_[0].editOffsetSeconds,
                                     telemetryEditOffset_, std::min(duration_, KeptVideoSeconds()));
  }

  // How long the kept frames of video track 0 show from its edit's media time on: the edits
  // never run past the last frame, whatever duration was asked for.
  double KeptVideoSeconds() const {
    // The last decoded frame need not be the last one shown, so the latest end over all samples is
    // taken. Three frames of 1000 with offsets 1000, 2000 and 0 end at 2000, 4000 and 3000; with
    // an edit starting at 1000, 3000 units remain.
    const auto& v0 = video_.front();
    const EditSegment& seg = videoSegments_[0];
    // The output's durations: the segment's own when they differ, else the track's one.
    std::vector<uint32_t> durations;
    for (const auto& entry : seg.timeToSamples) durations.insert(durations.end(), entry.count, entry.duration);
    int64_t end = 0, decode = 0;
    size_t run = 0;
    uint64_t inRun = 0;
    for (uint64_t i = 0; i <= seg.endIndex - seg.startIndex; ++i) {
      const int64_t duration = i < durations.size() ? durations[i] : v0.sampleDuration;
      int64_t offset = 0;
      if (run < seg.compositionOffsets.size()) {
        offset = seg.compositionOffsets[run].offset;
        // Moves through the offset runs in step with the samples. Samples beyond the last run
        // count with offset 0.
        if (++inRun >= seg.compositionOffsets[run].count) ++run, inRun = 0;
      }
      end = std::max(end, decode + offset + duration);
      decode += duration;
    }
    int64_t mediaTime = 0;
    // An edit offset that cannot be expressed as a media time sets no limit of its own, and the
    // requested duration stands.
    if (!TrackAtom::EditMediaTime(seg.editOffsetSeconds, v0.timeScale, &mediaTime)) return duration_;
    return static_cast<double>(std::max<int64_t>(0, end - mediaTime)) / v0.timeScale;
  }

  FileIO* audioVideo_;
  FileIO* metadata_;
  std::set<QuickTime64FileUtilities::MetadataDonationType> donations_;
  // In seconds. The duration is replaced in ReadTracks when the merge runs to the end, so later
  // steps never see the special value.
  double start_, duration_, telemetryStart_;
  unsigned flags_;
  // The audio/video input and the metadata input, in that order. The interleaver holds pointers to
  // them; it is declared later and so destroyed first.
  Reader a_, b_;
  std::unique_ptr<Writer> writer_;
  std::optional<QuickTimeSampleInterleaver> interleaver_;

  std::vector<QuickTimeVideoTrackInfo> video_;
  std::vector<QuickTimeAudioTrackInfo> audio_;
  // Parallel to the two track lists. Video end indices are inclusive, sound end indices exclusive.
  std::vector<EditSegment> videoSegments_, audioSegments_;
  bool trimRequested_ = false, zeroOffsets_ = false;

  bool telemetry_ = false;
  uint32_t telemetryTrack_ = 0, telemetrySampleDuration_ = 0, telemetryTimeScale_ = 0, telemetryCount_ = 0;
  double telemetryMediaStart_ = 0, telemetryStartSeconds_ = 0, telemetryEditOffset_ = 0;
  uint64_t telemetryFirst_ = 0, telemetryEnd_ = 0;

  // Decides whether 4 bytes are set aside in front of the samples, in the dry runs, the plan and
  // the copy alike, so it must not change once estimating has begun.
  bool timeCode_ = false;
  QuickTime64TimeCodeRecord donorTimeCode_, outputTimeCode_;
  uint32_t timeCodeFrameDuration_ = 0, timeCodeTimeScale_ = 0, timeCodeFrameOffset_ = 0;
  uint8_t timeCodeFramesPerSecond_ = 0;

  // Stays empty when no user data is donated or the camera's recording has none; the writer is
  // then given a null atom.
  std::optional<UserDataAtom> userData_;
};

}  // namespace

int QuickTime64FileUtilities::MergeFiles(FileIO* audioVideoInput, FileIO* metadataInput, const std::string& output,
                                         const std::set<MetadataDonationType>& donations, double start, double duration,
                                         MergeProgress progress, double telemetryStart, unsigned flags) {
  if (audioVideoInput == nullptr && metadataInput == nullptr) return kMergeCannotOpenInput;
  if (output.empty()) return kMergeCannotOpenOutput;
  if (flags == 0 || donations.empty()) return kAtomBadArgument;
  if (audioVideoInput == nullptr || metadataInput == nullptr) return kMergeCannotOpenInput;
  // The comparisons are negated so that a NaN fails them as well.
  if (!(duration > 0) || !(start >= 0) || !std::isfinite(start) || !std::isfinite(telemetryStart) || telemetryStart < 0) {
    return kAtomBadArgument;
  }
  // An input rewritten as the output would be truncated before it is read.
  if (QuickTimeOutputFile::SameFile(*audioVideoInput, output) || QuickTimeOutputFile::SameFile(*metadataInput, output)) {
    return kAtomBadArgument;
  }
  QuickTimeOutputFile target;
  if (!target.Open(output)) return kMergeCannotOpenOutput;
  QuickTimeSampleInterleaver::Progress report;
  if (progress) {
    // Every session's report but the one saying the merge is complete, which waits for the file.
    report = [&](double done, double total) {
      // The callback outlives neither this call nor its captured references, as it is used during
      // Run alone.
      if (done < total) progress(output, done, total);
    };
  }
  auto merge = std::make_unique<Merge>(audioVideoInput, metadataInput, donations, start, duration, telemetryStart, flags);
  int status = merge->Run(&target.File(), report);
  // The output is committed after a successful merge and not otherwise, and a failed commit turns
  // success into a write error.
  if (status == 0 && !target.Commit()) status = static_cast<int>(kWriteSide);
  if (status == 0 && progress) {
    const auto planned = static_cast<double>(merge->PlannedSamples());
    // A merge that planned no samples still reports completion, as 1 of 1, so a listener waiting
    // for done to equal total is not left hanging.
    planned > 0 ? progress(output, planned, planned) : progress(output, 1, 1);
  }
  return status;
}

int QuickTime64FileUtilities::MergeFiles(const std::string& audioVideoInput, const std::string& metadataInput, const std::string& output,
                                         const std::set<MetadataDonationType>& donations, double start, double duration,
                                         MergeProgress progress, double telemetryStart, unsigned flags) {
  if (audioVideoInput.empty() && metadataInput.empty()) return kMergeCannotOpenInput;
  if (output.empty()) return kMergeCannotOpenOutput;
  if (!(duration > 0) || !(start >= 0) || donations.empty()) return kAtomBadArgument;
  // Compared before anything is opened, first as plain text and then as files, since two different
  // paths can name the same file.
  if (output == audioVideoInput || output == metadataInput || QuickTimeOutputFile::SameFile(audioVideoInput, output) ||
      QuickTimeOutputFile::SameFile(metadataInput, output)) {
    return kAtomBadArgument;
  }
  // Both files live until the merge below has returned, as the other overload borrows them. That
  // overload also checks the flags and whether the times are finite.
  FileIO audioVideo, metadata;
  if (audioVideo.openRead(audioVideoInput) != FileIO::kOK || metadata.openRead(metadataInput) != FileIO::kOK) return kMergeCannotOpenInput;
  return MergeFiles(&audioVideo, &metadata, output, donations, start, duration, progress, telemetryStart, flags);
}
