#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <set>
#include <sstream>

#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "ZelvoMetadata/QuickTime/VideoSampleDescription.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"
#include "zelvo-lib-quicktime64/QuickTimeOutputFile.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;
using Reader = QuickTimeReader<SyncFileReader>;

namespace {


struct Progress {
  std::vector<std::pair<double, double>> calls;
  static void Callback(void* user, double done, double total) { static_cast<Progress*>(user)->calls.emplace_back(done, total); }
};


class TrimFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    // Key frames every 10 frames (0, 10, 20 of 30).
    ASSERT_TRUE(MakeTestMovie(source_, true, "-g 10 -keyint_min 10 -sc_threshold 0 -timecode 00:00:10:00"));
  }
  TemporaryFolder folder_;
  std::filesystem::path source_ = folder_ / "source.mp4";
};

// A window starting mid-GOP: the copy starts at the key frame before it, moov first, and with
// frame accuracy shows exactly the source's frames of the window.
TEST_F(TrimFileTest, MidGopWindowFrameAccurate) {
  auto output = folder_ / "trim.mp4";
  Progress progress;
  ASSERT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), output.string(), 0.5, 0.8, true, 0xffff, &Progress::Callback,
                                               &progress), 0u);
  EXPECT_EQ(TopLevelAtomTypes(output), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
  QuickTimeReader<SyncFileReader> trimmed, original;
  ASSERT_EQ(trimmed.Open(output.string()), 0u);
  ASSERT_EQ(original.Open(source_.string()), 0u);
  QuickTimeVideoTrackInfo video;
  ASSERT_EQ(video.read(&trimmed, 0), 0u);
  EXPECT_EQ(video.numberOfFrames, 20u);  // frames 10 to 29: back to key frame 10, on to the end
  ASSERT_FALSE(video.syncSamples.empty());
  EXPECT_EQ(*video.syncSamples.begin(), 1u);
  EXPECT_EQ(video.syncSamples, (std::set<uint32_t>{1, 11}));

  auto source = FrameHashes(source_);
  auto copy = FrameHashes(output);
  ASSERT_EQ(source.size(), 30u);
  ASSERT_FALSE(copy.empty());
  // The window [0.5, 0.8) is frames 15 to 23.
  EXPECT_EQ(copy, std::vector<std::string>(source.begin() + 15, source.begin() + 15 + copy.size()));
  EXPECT_NEAR(static_cast<double>(copy.size()), 9.0, 1.0);

  auto bytes = ReadFileBytes(output);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "avc1");
  EXPECT_EQ(trimmed.GetMovieAtom().MovieHeader()->creationTime, original.GetMovieAtom().MovieHeader()->creationTime + 1);
  QuickTime64TimeCodeRecord timeCode;
  ASSERT_EQ(trimmed.GetVideoTimeCode(&timeCode, true), 0u);
  EXPECT_EQ(timeCode.seconds, 10);
  EXPECT_EQ(timeCode.frames, 15);  // advanced by the 15 frames the window skips

  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back().first, progress.calls.back().second);
  for (size_t i = 0; i + 1 < progress.calls.size(); ++i) EXPECT_LT(progress.calls[i].first, progress.calls[i].second);
  EXPECT_EQ(FolderEntries(folder_.path()), (std::vector<std::string>{"source.mp4", "trim.mp4"}));
}

// Without frame accuracy the edit shows the frames from the key frame on; reversed bounds trim
// the same range.
TEST_F(TrimFileTest, KeyFrameStartAndReversedBounds) {
  auto output = folder_ / "trim.mov";
  ASSERT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), output.string(), 0.8, 0.5, false, 0xffff, nullptr, nullptr), 0u);
  auto source = FrameHashes(source_);
  auto copy = FrameHashes(output);
  ASSERT_GE(copy.size(), 14u);
  EXPECT_EQ(copy, std::vector<std::string>(source.begin() + 10, source.begin() + 10 + copy.size()));
  std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + output.string() + "'");
  EXPECT_NE(probe.find("h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
}

// The source is never the output, under any spelling; failures leave nothing behind.
TEST_F(TrimFileTest, RefusesItsOwnSourceAndLeavesNothingOnFailure) {
  auto before = ReadFileBytes(source_);
  std::filesystem::create_symlink(source_, folder_ / "link.mp4");
  std::filesystem::create_hard_link(source_, folder_ / "hard.mp4");
  Progress progress;
  for (const auto& spelling : {source_.string(), (folder_.path() / "." / "source.mp4").string(), (folder_ / "link.mp4").string(),
                               (folder_ / "hard.mp4").string()}) {
    EXPECT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), spelling, 0.1, 0.5, true, 0xffff, &Progress::Callback, &progress),
              4u)
        << spelling;
  }
  {
    // The same file behind two streams.
    FileIO input, output;
    ASSERT_EQ(input.openRead(source_.string()), 0u);
    ASSERT_EQ(output.openWrite((folder_ / "link.mp4").string(), FileIO::kWriteExisting), 0u);
    EXPECT_EQ(QuickTime64FileUtilities::TrimFile(&input, &output, 0.1, 0.5, true, 0xffff, nullptr, nullptr), 4u);
  }
  EXPECT_EQ(ReadFileBytes(source_), before);

  // Not a movie: an error, no output and no temporary file.
  WriteFileBytes(folder_ / "junk.mp4", std::vector<uint8_t>(100, 7));
  EXPECT_NE(QuickTime64FileUtilities::TrimFile((folder_ / "junk.mp4").string(), (folder_ / "out.mp4").string(), 0.1, 0.5, true,
                                               0xffff, &Progress::Callback, &progress), 0u);
  EXPECT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), (folder_ / "out.mp4").string(), 0.5, 0.5, true, 0xffff, nullptr,
                                               nullptr), 4u);
  EXPECT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), (folder_ / "out.mp4").string(), 0.1, 0.5, true, 0, nullptr, nullptr),
            4u);
  EXPECT_EQ(FolderEntries(folder_.path()), (std::vector<std::string>{"hard.mp4", "junk.mp4", "link.mp4", "source.mp4"}));
  EXPECT_TRUE(progress.calls.empty());
}

// A key frame every 30 frames and B-frames: a window inside the second group starts the copy at
// its key frame, and the edit skips to the window's first frame for exactly the window's length.
TEST(TrimFile, MidGopWindowOfLongGroups) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  TemporaryFolder folder;
  const auto source = folder / "source.mp4", output = folder / "trim.mp4";
  ASSERT_TRUE(MakeTestMovie(source, true, "-t 3 -g 30 -keyint_min 30 -sc_threshold 0"));
  Reader original;
  QuickTimeVideoTrackInfo sourceVideo;
  QuickTimeAudioTrackInfo sourceAudio;
  ASSERT_TRUE(OpenMovieTracks(source, original, sourceVideo, sourceAudio));
  ASSERT_EQ(QuickTime64FileUtilities::TrimFile(source.string(), output.string(), 1.2, 1.8, true, 0xffff, nullptr, nullptr), 0u);
  EXPECT_EQ(TopLevelAtomTypes(output), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));

  Reader trimmed;
  QuickTimeVideoTrackInfo video;
  QuickTimeAudioTrackInfo audio;
  ASSERT_TRUE(OpenMovieTracks(output, trimmed, video, audio));
  EXPECT_EQ(video.numberOfFrames, 30u);  // frames 30 to 59: from the key frame to the next one
  EXPECT_EQ(video.syncSamples, (std::set<uint32_t>{1}));
  const double scale = video.timeScale;
  const double mediaStart = static_cast<double>(sourceVideo.mediaStart) / sourceVideo.timeScale;
  auto tracks = trimmed.GetMovieAtom().Tracks();
  const auto& edit = tracks[trimmed.GetMovieAtom().FindGlobalTrackIndexOfTypeAtIndex(kVide, 0)]->Edit()->EditList()->Entries().at(0);
  EXPECT_EQ(edit.mediaTime, static_cast<int64_t>((1.2 + mediaStart - 1.0) * scale + 0.5));
  EXPECT_NEAR(static_cast<double>(edit.trackDuration), 0.6 * trimmed.GetMovieAtom().MovieHeader()->timeScale, 1.0);

  auto all = FrameHashes(source);
  auto copy = FrameHashes(output);
  ASSERT_EQ(all.size(), 90u);
  EXPECT_EQ(copy, std::vector<std::string>(all.begin() + 36, all.begin() + 54));
  EXPECT_EQ(trimmed.GetMovieAtom().MovieHeader()->creationTime, original.GetMovieAtom().MovieHeader()->creationTime + 1);
}

// Damaged video tables: sync numbers naming no sample are passed over and the kept range stays
// within the frames there are; a media duration shorter than its sample count times nothing and
// is refused. The source is never changed.
TEST_F(TrimFileTest, DamagedVideoTables) {
  struct Case {
    const char* name;
    std::function<void(MovieAtom&)> edit;
    double start;
    uint32_t status;
    uint32_t frames;
    std::set<uint32_t> sync;
  };
  const auto video = [](MovieAtom& movie) { return movie.Tracks()[movie.FindGlobalTrackIndexOfTypeAtIndex(kVide, 0)]; };
  const Case cases[] = {
      {"sync sample past the last frame",
       [](MovieAtom& movie) { ASSERT_EQ(movie.SetContentsOfSyncSampleTable({1, 11, 21, 1000}, 0), 0u); }, 0.5, 0, 20, {1, 11}},
      {"sync sample 0 and no sample 1",
       [](MovieAtom& movie) { ASSERT_EQ(movie.SetContentsOfSyncSampleTable({0, 11, 21}, 0), 0u); }, 0.1, 0, 30, {1, 11, 21}},
      {"media shorter than its samples", [&](MovieAtom& movie) { video(movie)->Media()->MediaHeader()->duration = 10; }, 0.5,
       kAtomUnsupported, 0, {}},
  };
  for (const Case& c : cases) {
    auto damaged = folder_ / "damaged.mp4", output = folder_ / "trim.mp4";
    std::filesystem::remove(output);
    std::filesystem::copy_file(source_, damaged, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RewriteMovieAtom(damaged, c.edit)) << c.name;
    const auto before = ReadFileBytes(damaged);
    ASSERT_EQ(QuickTime64FileUtilities::TrimFile(damaged.string(), output.string(), c.start, 0.8, true, 0xffff, nullptr, nullptr),
              c.status)
        << c.name;
    EXPECT_EQ(ReadFileBytes(damaged), before) << c.name;
    if (c.status != 0) continue;
    Reader trimmed;
    ASSERT_EQ(trimmed.Open(output.string()), 0u) << c.name;
    QuickTimeVideoTrackInfo info;
    ASSERT_EQ(info.read(&trimmed, 0), 0u) << c.name;
    EXPECT_EQ(info.numberOfFrames, c.frames) << c.name;
    EXPECT_EQ(info.syncSamples, c.sync) << c.name;
  }
}

TEST(TrimTables, IndexAndTimeLookups) {
  const std::vector<TimeToSampleEntry> table = {{2, 1000}, {3, 500}};  // variable durations
  struct Case {
    double time;
    uint32_t index;
  };
  for (const Case& c : {Case{0, 0}, Case{0.999, 0}, Case{1.0, 1}, Case{2.0, 2}, Case{2.6, 3}, Case{3.5, 5}, Case{9, 5}}) {
    EXPECT_EQ(QuickTime64FileUtilities::findIndexClosestToTime(table, c.time, 1000), c.index) << c.time;
  }
  EXPECT_DOUBLE_EQ(QuickTime64FileUtilities::findTimeAtIndex(table, 0, 1000), 0);
  EXPECT_DOUBLE_EQ(QuickTime64FileUtilities::findTimeAtIndex(table, 3, 1000), 2.5);
  EXPECT_DOUBLE_EQ(QuickTime64FileUtilities::findTimeAtIndex(table, 5, 1000), 3.5);

  std::vector<CompositionOffsetEntry> expanded;
  ASSERT_EQ(QuickTimeFile::ExpandCompositionOffsetsTable({{2, 5}, {1, -3}}, &expanded), 0u);
  EXPECT_EQ(expanded, (std::vector<CompositionOffsetEntry>{{1, 5}, {1, 5}, {1, -3}}));
  EXPECT_EQ(QuickTimeFile::ExpandCompositionOffsetsTable(expanded, &expanded), kAtomBadArgument);
  EXPECT_EQ(QuickTimeFile::ExpandCompositionOffsetsTable(expanded, nullptr), kAtomBadArgument);
}

}  // namespace

#include "zelvo-lib-quicktime64/ZVMediaTrimmer.h"

namespace {

TEST_F(TrimFileTest, TrimmerFacadeReportsEverySessionAndFailures) {
  using platform::media::Time;
  ZVMediaTrimmer trimmer(source_.string(), (folder_ / "facade.mp4").string());
  std::vector<unsigned long> statuses;
  double lastDone = -1, lastTotal = -1;
  auto completion = [&](unsigned long status, platform::ErrorPtr error, double done, double total) {
    EXPECT_EQ(error, nullptr);
    statuses.push_back(status);
    lastDone = done;
    lastTotal = total;
  };
  EXPECT_EQ(trimmer.trimMediaFrom(Time::make(1, 10), Time::make(9, 10), completion), nullptr);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), 1u);
  EXPECT_EQ(lastDone, lastTotal);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1u), 1);

  statuses.clear();
  trimmer.setOutput(source_.string());
  auto error = trimmer.trimMediaFrom(Time::make(1, 10), Time::make(9, 10), false, completion);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "ZVMediaTrimmer");
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->localizedDescription(), "Media is unable to be trimmed.");
  EXPECT_TRUE(statuses.empty());
}

}  // namespace

namespace {

// A frame-accurate trim from 2.5 s names, in its time code, the source frame it shows first,
// whole frame rates and NTSC ones, drop-frame included.
TEST_F(TrimFileTest, TimeCodeNamesTheFirstFrameShown) {
  struct Case {
    const char* rate;
    const char* timeCode;
    bool drop;
    size_t firstFrame;
    std::array<int, 4> expected;
    const char* probed;  // as ffprobe reads the output's time code
  };
  const Case cases[] = {
      {"30", "00:10:00:00", false, 75, {0, 10, 2, 15}, "00:10:02:15"},
      {"30000/1001", "00:10:00;00", true, 75, {0, 10, 2, 15}, "00:10:02;15"},
      {"30000/1001", "00:10:00:00", false, 75, {0, 10, 2, 15}, "00:10:02:15"},
      {"30000/1001", "00:10:59;28", true, 75, {0, 11, 2, 15}, "00:11:02;15"},  // across a minute that drops
      {"60000/1001", "00:10:00:00", false, 150, {0, 10, 2, 30}, "00:10:02:30"},
      {"60000/1001", "00:10:00;00", true, 150, {0, 10, 2, 30}, "00:10:02;30"},
      {"60000/1001", "00:00:59;50", true, 150, {0, 1, 2, 24}, "00:01:02;24"},  // across a minute that drops
  };
  for (const Case& c : cases) {
    auto source = folder_ / "ntsc.mp4";
    auto output = folder_ / "ntsc-trim.mp4";
    std::filesystem::remove(source);
    std::filesystem::remove(output);
    int status = 0;
    RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=") + c.rate +
                   " -t 3 -c:v libx264 -pix_fmt yuv420p -g 30 -timecode '" + c.timeCode + "' '" + source.string() + "'",
               &status);
    ASSERT_EQ(status, 0) << c.rate;
    ASSERT_EQ(QuickTime64FileUtilities::TrimFile(source.string(), output.string(), 2.5, 2.9, true, 0xffff, nullptr, nullptr), 0u)
        << c.rate;
    auto frames = FrameHashes(source);
    auto shown = FrameHashes(output);
    ASSERT_GT(frames.size(), c.firstFrame) << c.rate;
    ASSERT_FALSE(shown.empty()) << c.rate;
    ASSERT_EQ(std::count(frames.begin(), frames.end(), shown.front()), 1) << c.rate;
    EXPECT_EQ(std::find(frames.begin(), frames.end(), shown.front()) - frames.begin(), static_cast<std::ptrdiff_t>(c.firstFrame))
        << c.rate;
    Reader trimmed;
    ASSERT_EQ(trimmed.Open(output.string()), 0u);
    QuickTime64TimeCodeRecord timeCode;
    ASSERT_EQ(trimmed.GetVideoTimeCode(&timeCode, true), 0u);
    EXPECT_EQ((std::array<int, 4>{timeCode.hours, timeCode.minutes, timeCode.seconds, timeCode.frames}), c.expected) << c.rate;
    EXPECT_EQ((timeCode.flags & QuickTime64TimeCodeRecord::kDropFrame) != 0, c.drop) << c.rate;
    std::string probed = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream_tags=timecode -of csv=p=0 '" +
                                    output.string() + "'");
    EXPECT_EQ(probed.substr(0, probed.find_first_of("\r\n")), c.probed) << c.rate;
  }
}

// The four bytes before a trim reproducer's movie: start, end, kept tracks, frame accuracy.
struct Reproducer {
  double start, end;
  unsigned flags;
  bool frameAccurate;
  std::vector<uint8_t> movie;
};

Reproducer LoadReproducer(const std::string& name) {
  const auto bytes = FuzzCorpusFile("trim", name);
  if (bytes.size() < 4) return {};
  return {bytes[0] / 8.0, bytes[1] / 8.0, bytes[2] == 0 ? 0xffffu : bytes[2], (bytes[3] & 1) != 0, {bytes.begin() + 4, bytes.end()}};
}

// Sound whose media starts later than the picture's (an encoder's priming edit after its B-frame
// delay) has nothing before the window to skip: the trim keeps it from its first packet, its
// edit never before the media, rather than reporting success with an empty edit.
TEST_F(TrimFileTest, SoundStartingAfterThePictureKeepsItsAudio) {
  auto movie = folder_ / "bframes.mp4";
  ASSERT_TRUE(MakeTestMovie(movie, true, "-t 3 -g 30"));
  for (const auto& [start, end, frameAccurate] : std::vector<std::tuple<double, double, bool>>{{0, 0.625, false}, {0, 2, false}, {0.25, 0.625, true}}) {
    auto output = folder_ / "trim.mp4";
    std::filesystem::remove(output);
    ASSERT_EQ(QuickTime64FileUtilities::TrimFile(movie.string(), output.string(), start, end, frameAccurate, 1 | 2, nullptr, nullptr), 0u)
        << start << " " << end;
    ASSERT_EQ(StreamKinds(output), (std::vector<std::string>{"video avc1", "audio mp4a"}));
    for (const auto& [mediaTime, duration] : FirstEdits(output)) {
      EXPECT_GE(mediaTime, 0) << start << " " << end;
      EXPECT_GT(duration, 0u) << start << " " << end;
    }
    EXPECT_NEAR(StreamDuration(output, 1), end - start, 0.1) << start << " " << end;
  }

  // The fuzzer's inputs: the ordinary movie keeps its sound; the crafted ones end with a status,
  // never an edit before the media.
  for (const char* name : {"trim_ffmpeg_movie_audio_edit_negative.bin", "trim_negative_audio_edit_offset.bin",
                           "trim_negative_audio_edit_offset_fuzzed.bin"}) {
    const Reproducer r = LoadReproducer(name);
    ASSERT_FALSE(r.movie.empty()) << name;
    auto input = folder_ / "reproducer.mp4";
    auto output = folder_ / "reproducer-trim.mp4";
    std::filesystem::remove(output);
    WriteFileBytes(input, r.movie);
    const uint32_t status = QuickTime64FileUtilities::TrimFile(input.string(), output.string(), r.start, r.end, r.frameAccurate, r.flags,
                                                               nullptr, nullptr);
    if (std::string(name).find("ffmpeg") != std::string::npos) {
      ASSERT_EQ(status, 0u) << name;
      // From the key frame on, as long as the picture kept.
      EXPECT_GT(StreamDuration(output, 1), r.end - r.start) << name;
      EXPECT_NEAR(StreamDuration(output, 1), StreamDuration(output, 0), 0.15) << name;
    }
    EXPECT_EQ(status == 0, std::filesystem::exists(output)) << name;
    if (status == 0) {
      for (const auto& [mediaTime, duration] : FirstEdits(output)) EXPECT_GE(mediaTime, 0) << name;
    }
  }
}

// A picture wider than the time-code track's 16.16 header can hold is refused with the trim's
// invalid-input code; without the time code the same movie trims.
TEST_F(TrimFileTest, TimeCodeTrackWidthBeyondFixedPointIsRefused) {
  const Reproducer r = LoadReproducer("trim_timecode_track_width_fixed16_overflow.bin");
  ASSERT_FALSE(r.movie.empty());
  auto input = folder_ / "wide.mov";
  auto output = folder_ / "wide-trim.mov";
  WriteFileBytes(input, r.movie);
  EXPECT_EQ(QuickTime64FileUtilities::TrimFile(input.string(), output.string(), r.start, r.end, r.frameAccurate, r.flags, nullptr, nullptr),
            4u);
  EXPECT_FALSE(std::filesystem::exists(output));

  auto wide = folder_ / "wide.mp4";
  ASSERT_TRUE(RewriteMovieAtom(source_, [](MovieAtom& movie) {
    auto* description = movie.Tracks()[movie.FindGlobalTrackIndexOfTypeAtIndex(kVide, 0)]->MediaInformation()->SampleTable()
                            ->SampleDescription()->FirstEntry();
    static_cast<VideoSampleDescription*>(description)->width = 40000;
  }));
  EXPECT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), wide.string(), 0.1, 0.5, true, 0xffff, nullptr, nullptr), 4u);
  EXPECT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), wide.string(), 0.1, 0.5, true, 1 | 2, nullptr, nullptr), 0u);
}

// Temporary files that a killed trim or merge left beside its target go at the next run in
// that folder; nothing else does: not another run's file that is still locked or just made, not
// other names, not a symbolic link or what it points to, not a folder.
TEST_F(TrimFileTest, StaleTemporaryFilesOfKilledRunsAreRemoved) {
  const auto folder = folder_.path();
  // A run killed while writing: its file stays, its lock goes with the process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* killed = new QuickTimeOutputFile;
    _exit(killed->Open((folder / "killed.mp4").string()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string killed;
  for (const auto& name : FolderEntries(folder))
    if (name.rfind(".killed.mp4.zvpart-", 0) == 0) killed = name;
  ASSERT_FALSE(killed.empty());

  auto make = [&](const std::string& name) { WriteFileBytes(folder / name, {1, 2, 3}); };
  auto age = [&](const std::string& name) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  make(".trim.mp4.zvpart-Ab12Cd");  // stale, of this target
  make(".other.mov.zvpart-Zz9Yy8");  // stale, of another target in the folder
  make(".fresh.mp4.zvpart-Qq1Ww2");  // just made by another run, not yet locked
  make(".locked.mp4.zvpart-Ll3Kk4");  // still being written
  make(".notes.zvpart-abc");          // not our naming
  make("trim.mp4.zvpart-Ab12Cd");
  make(".source.mp4.a1B2c3");
  make("outside.txt");
  std::filesystem::create_symlink(folder / "outside.txt", folder / ".link.mp4.zvpart-Ss5Dd6");
  std::filesystem::create_directory(folder / ".dir.mp4.zvpart-Ee7Ff8");
  for (const auto& name : {killed, std::string(".trim.mp4.zvpart-Ab12Cd"), std::string(".other.mov.zvpart-Zz9Yy8"),
                           std::string(".locked.mp4.zvpart-Ll3Kk4"), std::string(".notes.zvpart-abc"), std::string("trim.mp4.zvpart-Ab12Cd"),
                           std::string(".source.mp4.a1B2c3"), std::string("outside.txt"), std::string(".link.mp4.zvpart-Ss5Dd6"),
                           std::string(".dir.mp4.zvpart-Ee7Ff8")}) {
    age(name);
  }
  const int locked = ::open((folder / ".locked.mp4.zvpart-Ll3Kk4").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);

  ASSERT_EQ(QuickTime64FileUtilities::TrimFile(source_.string(), (folder / "trim.mp4").string(), 0.1, 0.5, true, 0xffff, nullptr, nullptr),
            0u);
  ::close(locked);
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{".dir.mp4.zvpart-Ee7Ff8", ".fresh.mp4.zvpart-Qq1Ww2", ".link.mp4.zvpart-Ss5Dd6",
                                                            ".locked.mp4.zvpart-Ll3Kk4", ".notes.zvpart-abc", ".source.mp4.a1B2c3",
                                                            "outside.txt", "source.mp4", "trim.mp4", "trim.mp4.zvpart-Ab12Cd"}));
  EXPECT_EQ(ReadFileBytes(folder / "outside.txt"), (std::vector<uint8_t>{1, 2, 3}));

  // The lock is gone: a merge into the folder clears that one too.
  age(".locked.mp4.zvpart-Ll3Kk4");
  EXPECT_EQ(QuickTimeOutputFile::RemoveStaleTemporaries(folder.string()), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / ".locked.mp4.zvpart-Ll3Kk4"));
}

}  // namespace
