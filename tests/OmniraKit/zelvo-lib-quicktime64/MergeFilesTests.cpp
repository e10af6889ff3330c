/*
 * Merges an edited movie with a camera recording that donates telemetry, user data and a time
 * code, and also trims recordings, then checks the resulting files. The fixture generates both
 * inputs with ffmpeg in a temporary folder, and each test calls the merge or trim utilities with a
 * variation of them. Results are read back by independent routes: the project's own movie reader,
 * the telemetry reader, and helpers that list frame hashes, streams and packet times. Telemetry
 * sample i carries its own number, so a test can tell which moment of the recording a sample came
 * from. Progress reports gather in static storage, which the fixture clears before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "OmniraKit/zvmf/MP4Source.h"
#include "OmniraKit/zvmf/ZVMFTestSupport.h"
#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"
#include "zelvo-lib-quicktime64/ZVMediaMerge.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;
using Utilities = QuickTime64FileUtilities;
using Reader = QuickTimeReader<SyncFileReader>;

namespace {

// Ticks per second of the telemetry track. With 100 ticks a sample, 30 samples last 3000 ticks,
// the three seconds of the test movies.
constexpr uint32_t kTelemetryTimeScale = 1000;
constexpr uint32_t kTelemetrySampleDuration = 100;  // ten telemetry samples a second

// Telemetry sample i: one device with an accelerometer stream whose values name the sample.
std::vector<uint8_t> TelemetryPayload(int i) {
  using namespace zvmftest;
  // The six 16-bit values run from i to i + 5, so the first one alone identifies the sample:
  // payload 7 starts with 7.
  return device({item("DVID", 'L', 4, 1, be32(1)), stream({samples("ACCL", 's', 6, be16s({i, i + 1, i + 2, i + 3, i + 4, i + 5}))})});
}



// The merge takes a plain function with no user pointer, so the calls have to be kept in static
// storage. They outlive a test, which is why SetUp clears them.
struct ProgressLog {
  static inline std::vector<std::tuple<std::string, double, double>> calls;
  static void Callback(const std::string& path, double done, double total) { calls.emplace_back(path, done, total); }
};

// Where each sample of a movie lies, in file order.
struct Placed {
  uint64_t offset;
  char kind;  // 'v', 'a', 't'
  uint64_t index;
};

// Each loop asks for sample 0, 1, 2 and so on until the movie returns an error, which marks the
// end of that track. The three runs are then sorted by file offset, turning per-track tables into
// the order in which the samples were written. The video call takes the sample index first, the
// other two take the track index first.
std::vector<Placed> Layout(Reader& reader) {
  std::vector<Placed> placed;
  MovieAtom& movie = reader.GetMovieAtom();
  uint64_t at = 0;
  uint32_t size = 0;
  for (uint64_t i = 0; movie.GetVideoSampleRetrievalInformationFromSampleIndex(i, 0, &at, &size) == 0; ++i) placed.push_back({at, 'v', i});
  for (uint64_t i = 0; movie.GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &at, &size) == 0; ++i) placed.push_back({at, 'a', i});
  for (uint64_t i = 0; movie.GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(0, i, &at, &size) == 0; ++i) {
    placed.push_back({at, 't', i});
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
  return placed;
}

// Returns an empty list when the file has no telemetry track that the reader can open, so callers
// that expect samples check the size before using front().
std::vector<std::vector<uint8_t>> TelemetryPayloads(const std::filesystem::path& path) {
  std::vector<std::vector<uint8_t>> payloads;
  MP4Source* source = OpenMP4Source(path.c_str(), ZVMF_MakeKey('m', 'e', 't', 'a'), ZVMF_MakeKey('z', 'v', 'm', 'd'));
  if (source == nullptr) return payloads;
  uint32_t* buffer = nullptr;
  for (uint32_t i = 0; i < GetNumberPayloads(source); ++i) {
    // The previous buffer is handed back on each call, so the bytes must be copied out before the
    // next payload is fetched. One FreePayload after the loop then suffices.
    buffer = GetPayload(source, buffer, i);
    if (buffer == nullptr) break;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    payloads.emplace_back(bytes, bytes + GetPayloadSize(source, i));
  }
  FreePayload(buffer);
  CloseSource(source);
  return payloads;
}

// Gives the packet's raw bytes, still compressed, or an empty vector when the read fails. Equal
// bytes mean the merge copied the packet without encoding it again.
std::vector<uint8_t> AudioPacket(Reader& reader, uint64_t index) {
  GenericBuffer buffer;
  if (reader.ReadAudioSampleAtSampleIndex(0, index, buffer)) return {};
  auto bytes = buffer.bytes();
  return {bytes.begin(), bytes.end()};
}

class MergeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping or failing an assertion in SetUp keeps the test body from running, so tests may
    // rely on both input movies being there.
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ProgressLog::calls.clear();
    // The edited movie: three seconds at 30 fps, a key frame every 30 frames, 48 kHz AAC.
    ASSERT_TRUE(MakeTestMovie(audioVideo_, true, "-t 3 -g 30 -keyint_min 30 -sc_threshold 0"));
    ASSERT_TRUE(MakeDonor(donor_, "01:00:00:00"));
  }

  // The camera's recording: its own picture and sound, a time code, and 30 telemetry samples.
  bool MakeDonor(const std::filesystem::path& path, const std::string& timeCode) {
    auto plain = folder_ / ("plain-" + path.filename().string());
    if (!MakeTestMovie(plain, true, "-t 3 -g 30 -timecode " + timeCode)) return false;
    for (int i = 0; i < 30; ++i) payloads_.push_back(TelemetryPayload(i));
    // SetUp has already called this once when a test makes a second donor, so the list would grow
    // to 60. Cutting it back to 30 is harmless because both calls append the same payloads.
    payloads_.resize(30);
    return MakeDonorMovie(plain, path, payloads_, kTelemetrySampleDuration, kTelemetryTimeScale);
  }

  // Must stay the first member: members are initialised in declaration order, and the paths below
  // are built from this folder.
  TemporaryFolder folder_;
  std::filesystem::path audioVideo_ = folder_ / "edit.mp4";
  std::filesystem::path donor_ = folder_ / "camera.mp4";
  std::filesystem::path output_ = folder_ / "merged.mp4";
  std::vector<std::vector<uint8_t>> payloads_;
};

// The whole edit with everything the camera's recording donates: every frame and every sound
// packet (the last one too), the telemetry interleaved about a second behind the picture and
// readable by the telemetry reader, the donor's time code, half-second write sessions.
TEST_F(MergeFilesTest, UntrimmedMergeWithEveryDonation) {
  // The firmware text carries its terminating zero as part of the payload, and the merged movie
  // must give back the same nine bytes.
  const std::vector<uint8_t> firmware = {'J', 'X', '5', '.', '0', '5', '.', '1', 0};
  ASSERT_TRUE(RewriteMovieAtom(donor_, [&](MovieAtom& movie) {
    UserDataAtom userData;
    userData.AppendChild(std::make_unique<ZelvoFirmwareAtom>(firmware));
    movie.SetUserDataAtom(&userData);
  }));
  const std::set<Utilities::MetadataDonationType> all = {Utilities::kMetadataDonationTelemetry, Utilities::kMetadataDonationUserData,
                                                         Utilities::kMetadataDonationTimeCode};
  ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), all, 0, Utilities::kMergeToTheEnd,
                                  &ProgressLog::Callback, 0, 4), 0);
  EXPECT_EQ(TopLevelAtomTypes(output_), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
  // Equal hashes over the whole list show that no frame was lost, added, reordered or changed.
  EXPECT_EQ(FrameHashes(output_), FrameHashes(audioVideo_));

  Reader merged, edit, camera;
  QuickTimeVideoTrackInfo video, editVideo;
  QuickTimeAudioTrackInfo audio, editAudio;
  ASSERT_TRUE(OpenMovieTracks(output_, merged, video, audio));
  ASSERT_TRUE(OpenMovieTracks(audioVideo_, edit, editVideo, editAudio));
  ASSERT_EQ(camera.Open(donor_.string()), 0u);
  EXPECT_EQ(video.numberOfFrames, 90u);
  ASSERT_EQ(audio.numberOfSamples, editAudio.numberOfSamples);
  EXPECT_EQ(AudioPacket(merged, audio.numberOfSamples - 1), AudioPacket(edit, editAudio.numberOfSamples - 1));
  EXPECT_EQ(AudioPacket(merged, 0), AudioPacket(edit, 0));

  auto telemetry = TelemetryPayloads(output_);
  ASSERT_EQ(telemetry.size(), 30u);
  EXPECT_EQ(telemetry, payloads_);
  // The top half of the first data word is the first 16-bit value of the stream, which for payload
  // 7 is 7.
  zvmftest::Parsed parsed(telemetry[7]);
  parsed.find("ACCL");
  EXPECT_EQ(zvmftest::dataWord(parsed.state()) >> 16, 7u);

  // Write sessions: half a second of each track, then the telemetry more than a second behind.
  auto layout = Layout(merged);
  // One entry per write session, counting its video, audio and telemetry samples in that order. A
  // video sample that follows something else opens a new session.
  std::vector<std::array<int, 3>> sessions;
  char previous = 0;
  int videoBefore = 0;
  for (const Placed& p : layout) {
    if (p.kind == 'v' && previous != 'v') sessions.push_back({0, 0, 0});
    // The file has to begin with a video sample; with another kind first there would be no session
    // to count it in, and back() on an empty vector is undefined.
    ASSERT_FALSE(sessions.empty());
    sessions.back()[p.kind == 'v' ? 0 : p.kind == 'a' ? 1 : 2]++;
    if (p.kind == 'v') ++videoBefore;
    // Once all 90 frames are written the remaining telemetry is flushed whatever its lag, so only
    // earlier samples are checked. With 45 frames written, 1.5 s, sample 5 at 0.5 s lags by
    // exactly 1.0 s and may be there, but sample 6 would lag by 0.9 s and fail. The upper limit
    // allows for one session of 0.5 s and one telemetry sample of 0.1 s.
    if (p.kind == 't' && videoBefore < 90) {
      const double lag = videoBefore / 30.0 - p.index * 0.1;
      EXPECT_GT(lag, 1.0 - 1e-9) << p.index;
      EXPECT_LE(lag, 1.0 + 0.5 + 0.1) << p.index;
    }
    previous = p.kind;
  }
  // 90 frames in sessions of 15 make six.
  ASSERT_EQ(sessions.size(), 6u);
  int telemetrySamples = 0;
  for (size_t i = 0; i < sessions.size(); ++i) {
    EXPECT_EQ(sessions[i][0], 15) << i;
    // 24 AAC packets of 1024 samples at 48 kHz last 0.512 s, the smallest whole number that covers
    // half a second, as 23 last only about 0.491 s. The last session takes whatever sound is left,
    // so its count is not fixed.
    if (i + 1 < sessions.size()) EXPECT_EQ(sessions[i][1], 24) << i;
    telemetrySamples += sessions[i][2];
  }
  // After the first session only half a second of picture is written, so no telemetry sample can
  // be a full second behind yet.
  EXPECT_EQ(sessions.front()[2], 0);
  EXPECT_EQ(telemetrySamples, 30);

  ASSERT_NE(merged.GetMovieAtom().UserData(), nullptr);
  ASSERT_NE(merged.GetMovieAtom().UserData()->FirmwareAtom(), nullptr);
  EXPECT_EQ(merged.GetMovieAtom().UserData()->FirmwareAtom()->Payload(), firmware);

  QuickTime64TimeCodeRecord timeCode;
  ASSERT_EQ(merged.GetVideoTimeCode(&timeCode, true), 0u);
  EXPECT_EQ(std::make_tuple(timeCode.hours, timeCode.minutes, timeCode.seconds, timeCode.frames), std::make_tuple(1, 0, 0, 0));
  // The creation time comes from the camera's recording, not from the edited movie.
  EXPECT_EQ(merged.GetMovieAtom().MovieHeader()->creationTime, camera.GetMovieAtom().MovieHeader()->creationTime);

  // One report per session, the last saying the merge is complete.
  ASSERT_EQ(ProgressLog::calls.size(), sessions.size());
  for (const auto& [path, done, total] : ProgressLog::calls) EXPECT_EQ(path, output_.string());
  EXPECT_EQ(std::get<1>(ProgressLog::calls.back()), std::get<2>(ProgressLog::calls.back()));
  EXPECT_LT(std::get<1>(ProgressLog::calls.front()), std::get<2>(ProgressLog::calls.front()));
  // The exact listing also proves that the merge left no temporary file beside its output.
  EXPECT_EQ(FolderEntries(folder_.path()), (std::vector<std::string>{"camera.mp4", "edit.mp4", "merged.mp4", "plain-camera.mp4"}));
}

// The donor's time code advanced to the output's first frame.
TEST_F(MergeFilesTest, TimeCodeTable) {
  auto other = folder_ / "other.mp4";
  ASSERT_TRUE(MakeDonor(other, "00:00:59:20"));
  struct Case {
    std::filesystem::path donor;
    double start, telemetryStart;
    std::array<int, 4> expected;
  };
  // For the second donor, 59 s 20 frames plus 0.5 s at 30 fps is 20 + 15 = 35 frames: 30 carry
  // into the seconds, 60 seconds carry into the minute, and 00:01:00:05 remains. With a trim start
  // of 2.0 the telemetry start of 0.5 is ignored, so exactly two seconds are added and the frame
  // count stays at 20.
  const Case cases[] = {
      {donor_, 0, 0, {1, 0, 0, 0}},
      {donor_, 0, 1.0, {1, 0, 1, 0}},     // from the start, aligned one second into the donor
      {donor_, 1.5, 0, {1, 0, 1, 15}},    // trimmed: 45 frames on
      {other, 0, 0.5, {0, 1, 0, 5}},      // 15 frames on, across a minute
      {other, 2.0, 0.5, {0, 1, 1, 20}},   // a trim start wins over the telemetry start
  };
  for (const Case& c : cases) {
    // Without this a case could pass by reading the file that the previous one left.
    std::filesystem::remove(output_);
    ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), c.donor.string(), output_.string(),
                                    {Utilities::kMetadataDonationTelemetry, Utilities::kMetadataDonationTimeCode}, c.start, Utilities::kMergeToTheEnd, nullptr, c.telemetryStart, 4), 0)
        << c.start << " " << c.telemetryStart;
    Reader merged;
    ASSERT_EQ(merged.Open(output_.string()), 0u);
    QuickTime64TimeCodeRecord timeCode;
    ASSERT_EQ(merged.GetVideoTimeCode(&timeCode, true), 0u);
    EXPECT_EQ((std::array<int, 4>{timeCode.hours, timeCode.minutes, timeCode.seconds, timeCode.frames}), c.expected)
        << c.start << " " << c.telemetryStart;
  }
}

// A trimmed merge starts at the key frame before `start`, its edit hiding the frames before it,
// and takes the telemetry from the matching second of the donor.
TEST_F(MergeFilesTest, TrimmedMergeShowsTheWindowsFrames) {
  ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 1.5,
                                  1.0, nullptr, 0, 4), 0);
  auto source = FrameHashes(audioVideo_);
  auto copy = FrameHashes(output_);
  ASSERT_EQ(source.size(), 90u);
  ASSERT_FALSE(copy.empty());
  // Key frames come every 30 frames, so a start of 1.5 s (frame 45) makes the copy begin at frame
  // 30, and the edit hides the 15 frames before the window. The first visible frame must therefore
  // be source frame 45. The min keeps the range inside the 90 source hashes if the copy turns out
  // too long.
  EXPECT_EQ(copy, std::vector<std::string>(source.begin() + 45, source.begin() + 45 + std::min<size_t>(copy.size(), 45)));
  EXPECT_NEAR(static_cast<double>(copy.size()), 30.0, 1.0);
  Reader merged;
  QuickTimeVideoTrackInfo video;
  QuickTimeAudioTrackInfo audio;
  ASSERT_TRUE(OpenMovieTracks(output_, merged, video, audio));
  // Sample numbers in this table start at 1, so this says that the output opens with a key frame
  // and can be decoded from its first sample.
  EXPECT_EQ(*video.syncSamples.begin(), 1u);
  auto telemetry = TelemetryPayloads(output_);
  ASSERT_FALSE(telemetry.empty());
  // 1.5 s at ten samples a second is payload 15. The telemetry begins at the requested start, not
  // at the key frame half a second earlier, which would be payload 10.
  EXPECT_EQ(telemetry.front(), payloads_[15]);
}

// Recordings of two firmware lines keep every edit offset at 0; others skip the input's
// composition delay, the telemetry with the video.
TEST_F(MergeFilesTest, FirmwareLinesKeepZeroOffsets) {
  Reader edit;
  QuickTimeVideoTrackInfo editVideo;
  QuickTimeAudioTrackInfo editAudio;
  ASSERT_TRUE(OpenMovieTracks(audioVideo_, edit, editVideo, editAudio));
  // Without a composition delay in the input both kinds of firmware would give an offset of 0, and
  // the table below would prove nothing.
  ASSERT_GT(editVideo.mediaStart, 0u) << "the fixture's B-frames delay its first shown frame";
  const auto base = ReadFileBytes(donor_);
  // The last two entries show that sharing the start "JX5.0" with the first is not enough to get
  // the zero offsets.
  for (const auto& [firmware, zero] : std::vector<std::pair<std::string, bool>>{
           {"JX5.04.1", true}, {"J62.07", true}, {"JX5.05.1", false}, {"JX5.0", false}}) {
    // Each round starts from the untouched donor; otherwise the firmware atoms of earlier rounds
    // would pile up in its user data.
    WriteFileBytes(donor_, base);
    ASSERT_TRUE(RewriteMovieAtom(donor_, [&](MovieAtom& movie) {
      // The firmware atom needs a parent, so a movie without user data gets an empty atom first.
      if (movie.UserData() == nullptr) {
        UserDataAtom empty;
        movie.SetUserDataAtom(&empty);
      }
      std::vector<uint8_t> text(firmware.begin(), firmware.end());
      text.push_back(0);
      movie.UserData()->AppendChild(std::make_unique<ZelvoFirmwareAtom>(text));
    }));
    std::filesystem::remove(output_);
    ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                    Utilities::kMergeToTheEnd, nullptr, 0, 4), 0);
    Reader merged;
    ASSERT_EQ(merged.Open(output_.string()), 0u);
    auto tracks = merged.GetMovieAtom().Tracks();
    // Reads the media time of the first edit list entry of the first track of the given type, the
    // point in the media where playback starts.
    auto mediaTime = [&](FourCC type) {
      return tracks[merged.GetMovieAtom().FindGlobalTrackIndexOfTypeAtIndex(type, 0)]->Edit()->EditList()->Entries().at(0).mediaTime;
    };
    EXPECT_EQ(mediaTime(kVide), zero ? 0 : static_cast<int64_t>(editVideo.mediaStart)) << firmware;
    // Only zero or non-zero is compared, because this value counts in the telemetry track's own
    // time scale and cannot be set against the video's number directly.
    EXPECT_EQ(mediaTime(kMeta) == 0, zero) << firmware;
    // The donor's firmware still decides the offsets although its user data is not copied into the
    // output.
    EXPECT_EQ(merged.GetMovieAtom().UserData(), nullptr) << "user data was not asked for";
  }
}

// The sound may come from the camera's recording; an edit without sound merges its picture alone;
// one without picture is refused.
TEST_F(MergeFilesTest, SoundSourcesAndMissingTracks) {
  ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, nullptr, 0, Utilities::kMergeAudioFromMetadataInput), 0);
  Reader merged, camera;
  QuickTimeVideoTrackInfo video, cameraVideo;
  QuickTimeAudioTrackInfo audio, cameraAudio;
  ASSERT_TRUE(OpenMovieTracks(output_, merged, video, audio));
  ASSERT_TRUE(OpenMovieTracks(donor_, camera, cameraVideo, cameraAudio));
  ASSERT_EQ(audio.numberOfSamples, cameraAudio.numberOfSamples);
  // The first, middle and last packets stand for the track; the last would reveal a copy that
  // stops one packet early.
  for (uint64_t i : {uint64_t{0}, uint64_t{audio.numberOfSamples / 2}, uint64_t{audio.numberOfSamples - 1}}) {
    EXPECT_EQ(AudioPacket(merged, i), AudioPacket(camera, i)) << i;
  }

  auto silent = folder_ / "silent.mp4";
  ASSERT_TRUE(MakeTestMovie(silent, false, "-t 3 -g 30"));
  std::filesystem::remove(output_);
  ASSERT_EQ(Utilities::MergeFiles(silent.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, nullptr, 0, 4), 0);
  EXPECT_EQ(FrameHashes(output_), FrameHashes(silent));
  EXPECT_EQ(TelemetryPayloads(output_), payloads_);

  auto sound = folder_ / "sound.m4a";
  int status = 0;
  RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=48000 -t 1 -c:a aac '" + sound.string() + "'", &status);
  ASSERT_EQ(status, 0);
  // 0x60002 is the status that the facade describes as "No Video Track".
  EXPECT_EQ(Utilities::MergeFiles(sound.string(), donor_.string(), (folder_ / "none.mp4").string(), {Utilities::kMetadataDonationTelemetry},
                                  0, Utilities::kMergeToTheEnd, nullptr, 0, 4), 0x60002);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.mp4"));
}

// Samples of different durations keep them.
TEST_F(MergeFilesTest, VariableFrameRateKeepsEverySamplesDuration) {
  auto variable = folder_ / "variable.mp4";
  // Without B-frames, decoding order is display order, so the durations can be changed without
  // disturbing any reordering of frames.
  ASSERT_TRUE(MakeTestMovie(variable, true, "-t 3 -g 30 -bf 0"));
  std::vector<TimeToSampleEntry> durations;
  ASSERT_TRUE(RewriteMovieAtom(variable, [&](MovieAtom& movie) {
    std::vector<TimeToSampleEntry> table;
    // A failed ASSERT in this lambda returns from the lambda only. The failure is still recorded,
    // but the rewrite helper carries on.
    ASSERT_EQ(movie.GetContentsOfTimeToSampleTable(&table, 0), 0u);
    ASSERT_EQ(table.size(), 1u);
    const uint32_t d = table.front().duration;
    // The counts must still add up to the 90 frames: 40 + 20 + 30. In time they make 40d + 2 * 20d
    // + 30d = 110d, the media duration set below.
    durations = {{40, d}, {20, 2 * d}, {30, d}};
    ASSERT_EQ(movie.SetContentsOfTimeToSampleTable(durations, 0), 0u);
    // The media lasts as long as its samples now do.
    TrackAtom* track = movie.Tracks()[movie.FindGlobalTrackIndexOfTypeAtIndex(kVide, 0)];
    track->Media()->MediaHeader()->duration = 110 * d;
  }));
  ASSERT_EQ(Utilities::MergeFiles(variable.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, nullptr, 0, 4), 0);
  Reader merged;
  QuickTimeVideoTrackInfo video;
  QuickTimeAudioTrackInfo audio;
  ASSERT_TRUE(OpenMovieTracks(output_, merged, video, audio));
  EXPECT_EQ(video.timeToSample, durations);
  uint64_t total = 0;
  for (const auto& entry : durations) total += uint64_t{entry.count} * entry.duration;
  EXPECT_EQ(video.mediaDuration, total);
  EXPECT_EQ(FrameHashes(output_).size(), 90u);
}

// The output never replaces an input; a failed merge leaves nothing and never says "complete".
TEST_F(MergeFilesTest, RefusalsAndFailuresLeaveNothing) {
  auto before = ReadFileBytes(donor_);
  std::filesystem::create_symlink(donor_, folder_ / "link.mp4");
  std::filesystem::create_hard_link(donor_, folder_ / "hard.mp4");
  const std::set<Utilities::MetadataDonationType> telemetry = {Utilities::kMetadataDonationTelemetry};
  // Four ways to name the donor: its plain path, a path with a dot in it, a symbolic link and a
  // hard link. Comparing path strings would catch only the first, and resolving links would still
  // miss the hard link, so the check has to compare the files themselves. The donor is tried in
  // both input roles.
  for (const auto& spelling : {donor_.string(), (folder_.path() / "." / "camera.mp4").string(), (folder_ / "link.mp4").string(),
                               (folder_ / "hard.mp4").string()}) {
    EXPECT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), spelling, telemetry, 0, Utilities::kMergeToTheEnd,
                                    &ProgressLog::Callback, 0, 4), 4)
        << spelling;
    EXPECT_EQ(Utilities::MergeFiles(donor_.string(), audioVideo_.string(), spelling, telemetry, 0, Utilities::kMergeToTheEnd,
                                    &ProgressLog::Callback, 0, 4), 4)
        << spelling;
  }
  // A refusal that came after opening the output for writing would already have emptied the donor.
  EXPECT_EQ(ReadFileBytes(donor_), before);
  {
    // This overload gets open files instead of input paths, yet it must still notice that the
    // output link leads to one of them.
    FileIO audioVideo, metadata;
    ASSERT_EQ(audioVideo.openRead(audioVideo_.string()), 0u);
    ASSERT_EQ(metadata.openRead(donor_.string()), 0u);
    EXPECT_EQ(Utilities::MergeFiles(&audioVideo, &metadata, (folder_ / "link.mp4").string(), telemetry, 0, Utilities::kMergeToTheEnd,
                                    nullptr, 0, 4), 4);
  }

  struct Case {
    std::string name;
    std::string audioVideo, metadata, output;
    std::set<Utilities::MetadataDonationType> donations;
    double start, duration;
    unsigned flags;
    int expected;
  };
  const std::string out = output_.string();
  WriteFileBytes(folder_ / "junk.mp4", std::vector<uint8_t>(100, 7));
  const std::string junk = (folder_ / "junk.mp4").string();
  // Arguments that make no sense give 4, inputs that cannot be opened 9, and outputs that cannot
  // be created 10. An expected value of -1 stands for any status but 0, as the two files that are
  // not movies only have to fail.
  const Case cases[] = {
      {"no flags", audioVideo_, donor_, out, telemetry, 0, 1, 0, 4},
      {"no donations", audioVideo_, donor_, out, {}, 0, 1, 4, 4},
      {"no duration", audioVideo_, donor_, out, telemetry, 0, 0, 4, 4},
      {"negative start", audioVideo_, donor_, out, telemetry, -1, 1, 4, 4},
      {"no inputs", "", "", out, telemetry, 0, 1, 4, 9},
      {"missing input", (folder_ / "missing.mp4").string(), donor_, out, telemetry, 0, 1, 4, 9},
      {"no output", audioVideo_, donor_, "", telemetry, 0, 1, 4, 10},
      {"output folder missing", audioVideo_, donor_, (folder_ / "none" / "x.mp4").string(), telemetry, 0, 1, 4, 10},
      {"not a movie", junk, donor_, out, telemetry, 0, 1, 4, -1},
      {"donor not a movie", audioVideo_, junk, out, telemetry, 0, 1, 4, -1},
  };
  for (const Case& c : cases) {
    int status = Utilities::MergeFiles(c.audioVideo, c.metadata, c.output, c.donations, c.start, c.duration, &ProgressLog::Callback, 0,
                                       c.flags);
    if (c.expected < 0) {
      EXPECT_NE(status, 0) << c.name;
    } else {
      EXPECT_EQ(status, c.expected) << c.name;
    }
  }
  // Covers the link attempts above as well: none of these calls got far enough to report progress.
  EXPECT_TRUE(ProgressLog::calls.empty());
  EXPECT_EQ(FolderEntries(folder_.path()),
            (std::vector<std::string>{"camera.mp4", "edit.mp4", "hard.mp4", "junk.mp4", "link.mp4", "plain-camera.mp4"}));
}

// Sample bytes that fall short of the plan (a truncated input) are an error, and the output
// does not appear; nothing says the copy is complete.
TEST_F(MergeFilesTest, PayloadShortOfThePlanIsAnError) {
  auto faststart = folder_ / "faststart.mp4";
  // With faststart the movie atom precedes the sample data, so cutting 50 bytes off the end leaves
  // the tables whole while the last samples they describe are cut short. With the tables at the
  // end, the cut would damage those instead.
  ASSERT_TRUE(MakeTestMovie(faststart, true, "-t 3 -g 30 -movflags +faststart"));
  auto bytes = ReadFileBytes(faststart);
  bytes.resize(bytes.size() - 50);
  WriteFileBytes(faststart, bytes);
  EXPECT_EQ(Utilities::MergeFiles(faststart.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, &ProgressLog::Callback, 0, 4),
            static_cast<int>(kWriteSide | kAtomWrongState));
  EXPECT_FALSE(std::filesystem::exists(output_));
  // Reports made before the error are allowed, but none may show done equal to total.
  for (const auto& [path, done, total] : ProgressLog::calls) EXPECT_LT(done, total);
  // The trim copies through the same plan.
  std::vector<std::pair<double, double>> trimCalls;
  // The lambda captures nothing, so it converts to a plain function pointer; the list it fills
  // arrives through the user argument.
  auto record = [](void* user, double done, double total) { static_cast<decltype(trimCalls)*>(user)->emplace_back(done, total); };
  // The end of 10 s lies well past the three-second movie, so the trim plans to copy up to the
  // last sample and runs into the missing bytes.
  EXPECT_EQ(Utilities::TrimFile(faststart.string(), output_.string(), 0, 10, true, 0xffff, record, &trimCalls), kWriteSide | kAtomWrongState);
  EXPECT_FALSE(std::filesystem::exists(output_));
  for (const auto& [done, total] : trimCalls) EXPECT_LT(done, total);
}

// Telemetry kept by a trim: a run of the camera's samples around the window, still readable.
TEST_F(MergeFilesTest, TrimKeepsTheTelemetryOfTheWindow) {
  auto trimmed = folder_ / "trim.mp4";
  ASSERT_EQ(Utilities::TrimFile(donor_.string(), trimmed.string(), 1.0, 2.0, true, 0xffff, nullptr, nullptr), 0u);
  auto telemetry = TelemetryPayloads(trimmed);
  // The window from 1.0 to 2.0 s holds ten samples, and up to two more may come along at its
  // edges.
  ASSERT_GE(telemetry.size(), 10u);
  ASSERT_LE(telemetry.size(), 12u);
  auto first = std::find(payloads_.begin(), payloads_.end(), telemetry.front());
  ASSERT_NE(first, payloads_.end());
  const auto at = first - payloads_.begin();
  // The sample at 1.0 s is number 10; number 9 is accepted too, as the run may begin one sample
  // early.
  EXPECT_GE(at, 9);
  EXPECT_LE(at, 10);
  // Comparing with a consecutive slice of the payloads shows that no sample inside the run was
  // skipped or repeated.
  EXPECT_EQ(telemetry, std::vector<std::vector<uint8_t>>(first, first + static_cast<std::ptrdiff_t>(telemetry.size())));
  zvmftest::Parsed parsed(telemetry.back());
  parsed.find("ACCL");
}

// Tables of a damaged file that claim billions of samples cost no more than the samples there are.
TEST_F(MergeFilesTest, TablesClaimingMoreSamplesThanThereAre) {
  auto damaged = folder_ / "damaged.mp4";
  std::filesystem::copy_file(audioVideo_, damaged);
  ASSERT_TRUE(RewriteMovieAtom(damaged, [&](MovieAtom& movie) {
    std::vector<TimeToSampleEntry> table;
    ASSERT_EQ(movie.GetContentsOfTimeToSampleTable(&table, 0), 0u);
    const uint32_t d = table.front().duration;
    // 45 + 4294967295 is 4294967340, which a 32-bit sum would wrap to 44. Code that expands the
    // table entry by entry would try to build billions of samples where the movie has 90.
    ASSERT_EQ(movie.SetContentsOfTimeToSampleTable({{45, d}, {UINT32_MAX, 2 * d}}, 0), 0u);
    ASSERT_EQ(movie.SetContentsOfCompositionOffsetTable({{3, 2 * static_cast<int32_t>(d)}, {UINT32_MAX, 0}}, 0), 0u);
  }));
  // The merge gets by with the samples that exist and succeeds, while the trim reports the same
  // tables as a read error.
  EXPECT_EQ(Utilities::MergeFiles(damaged.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, nullptr, 0, 4), 0);
  EXPECT_EQ(Utilities::TrimFile(damaged.string(), (folder_ / "trim.mp4").string(), 0.5, 2.5, true, 0xffff, nullptr, nullptr),
            kReadSide);
}

// The facade: with or without the telemetry, and its errors.
TEST_F(MergeFilesTest, MediaMergeFacade) {
  using platform::media::Time;
  using platform::media::TimeRange;
  ZVMediaMerge merge(donor_.string(), audioVideo_.string(), output_.string(), TimeRange::make(Time::make(1, 1), Time::make(2, 1)));
  // A null result means success; otherwise the call returns an error object.
  EXPECT_EQ(merge.mergeMediaWithZVMF(true, false), nullptr);
  auto telemetry = TelemetryPayloads(output_);
  ASSERT_FALSE(telemetry.empty());
  EXPECT_EQ(telemetry.front(), payloads_[10]);  // the range starts one second into the donor

  std::filesystem::remove(output_);
  EXPECT_EQ(merge.mergeMediaWithZVMF(false, true), nullptr);
  EXPECT_TRUE(TelemetryPayloads(output_).empty());
  // All 90 frames are there although the range starts at one second: the range places the
  // telemetry and does not shorten the edited movie.
  EXPECT_EQ(FrameHashes(output_).size(), 90u);

  merge.setOutput(donor_.string());
  auto error = merge.mergeMediaWithZVMF(true, true);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "ZVMediaMerge");
  EXPECT_EQ(error->code(), 100);
  EXPECT_EQ(error->localizedDescription(), "Invalid ARG");

  // Texts belong to whole status values, not to their upper part: 0x10000 has one, while 0x10003
  // gives an empty string.
  for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{
           {9, "Can't open input file"}, {0x10000, "File rader"}, {0x20003, "Generice writer error"}, {0x60002, "No Video Track"},
           {0x10003, ""}, {11, ""}}) {
    EXPECT_EQ(ZVMediaMerge::DescriptionOfStatus(status), text) << status;
  }
}

}  // namespace

namespace {

// The tracks of trims and merges in the order players number their streams: a trim writes
// video, sound, telemetry, time code; a merge video, sound, time code, telemetry.
TEST_F(MergeFilesTest, TrackOrderOfTrimsAndMerges) {
  const std::string v = "video avc1", a = "audio mp4a", t = "data zvmd", c = "data tmcd";
  struct Case {
    const char* name;
    // In the trims below, leaving out 4 drops the telemetry and leaving out 8 drops the time code;
    // 1 and 2 are set throughout.
    unsigned trimFlags;  // 0: a merge
    std::set<Utilities::MetadataDonationType> donations;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"trim, both", 0xffff, {}, {v, a, t, c}},
      {"trim, time code", 1 | 2 | 8, {}, {v, a, c}},
      {"trim, telemetry", 1 | 2 | 4, {}, {v, a, t}},
      {"merge, both", 0, {Utilities::kMetadataDonationTelemetry, Utilities::kMetadataDonationTimeCode}, {v, a, c, t}},
      {"merge, time code", 0, {Utilities::kMetadataDonationTimeCode}, {v, a, c}},
      {"merge, telemetry", 0, {Utilities::kMetadataDonationTelemetry}, {v, a, t}},
  };
  for (const Case& k : cases) {
    std::filesystem::remove(output_);
    if (k.trimFlags) {
      ASSERT_EQ(Utilities::TrimFile(donor_.string(), output_.string(), 0.5, 2.5, true, k.trimFlags, nullptr, nullptr), 0u) << k.name;
    } else {
      ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), k.donations, 0, Utilities::kMergeToTheEnd,
                                      nullptr, 0, 4), 0)
          << k.name;
    }
    EXPECT_EQ(StreamKinds(output_), k.expected) << k.name;
  }
}

// An edit of the camera's recording from 3 s on, merged back with what the camera gives: the
// telemetry copied from 3 s on starts with the picture (the project's reader and ffprobe agree),
// and the highlight tags of the window keep their times in the clip; the others go.
TEST_F(MergeFilesTest, EditedRangeKeepsTelemetryAndTagsInStep) {
  auto plain = folder_ / "plain-long.mp4";
  auto camera = folder_ / "long.mp4";
  ASSERT_TRUE(MakeTestMovie(plain, true, "-t 8 -g 30"));
  std::vector<std::vector<uint8_t>> payloads;
  for (int i = 0; i < 80; ++i) payloads.push_back(TelemetryPayload(i));
  ASSERT_TRUE(MakeDonorMovie(plain, camera, payloads, kTelemetrySampleDuration, kTelemetryTimeScale));
  ASSERT_TRUE(RewriteMovieAtom(camera, [&](MovieAtom& movie) {
    UserDataAtom userData;
    auto tags = std::make_unique<ZelvoTagoraTagAtom>();
    // Tags are in milliseconds, and the clip shows 3000 to 6000 of the recording. 2000 lies before
    // it and 7000 after it, so both go; the others move back by 3000, so 3500 becomes 500, 5000
    // becomes 2000 and 5900 becomes 2900.
    tags->SetTags({2000, 3500, 5000, 5900, 7000});
    userData.AppendChild(std::move(tags));
    movie.SetUserDataAtom(&userData);
  }));
  const std::set<Utilities::MetadataDonationType> donations = {Utilities::kMetadataDonationTelemetry, Utilities::kMetadataDonationUserData};
  ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), camera.string(), output_.string(), donations, 0, Utilities::kMergeToTheEnd, nullptr,
                                  3.0, 4), 0);

  auto telemetry = TelemetryPayloads(output_);
  ASSERT_FALSE(telemetry.empty());
  // 3.0 s at ten samples a second is payload 30.
  EXPECT_EQ(telemetry.front(), payloads[30]);
  const double sample = static_cast<double>(kTelemetrySampleDuration) / kTelemetryTimeScale;
  MP4Source* source = OpenMP4Source(output_.c_str(), ZVMF_MakeKey('m', 'e', 't', 'a'), ZVMF_MakeKey('z', 'v', 'm', 'd'));
  ASSERT_NE(source, nullptr);
  double start = 0, end = 0;
  ASSERT_EQ(GetPayloadTime(source, 0, &start, &end), 0u);
  CloseSource(source);
  // Fixes the stream order first, because the packet times below are fetched by stream number: 0
  // for the picture, 2 for the telemetry.
  ASSERT_EQ(StreamKinds(output_), (std::vector<std::string>{"video avc1", "audio mp4a", "data zvmd"}));
  const auto video = PacketTimes(output_, 0);
  const auto data = PacketTimes(output_, 2);
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(data.empty());
  // One telemetry sample, 0.1 s, is the most by which the two tracks may start apart, whichever
  // reader is asked.
  EXPECT_NEAR(start, video.front(), sample + 1e-6);
  EXPECT_NEAR(data.front(), video.front(), sample + 1e-6);

  Reader merged;
  ASSERT_EQ(merged.Open(output_.string()), 0u);
  ASSERT_NE(merged.GetMovieAtom().UserData(), nullptr);
  ASSERT_NE(merged.GetMovieAtom().UserData()->TagoraTagAtom(), nullptr);
  const auto kept = merged.GetMovieAtom().UserData()->TagoraTagAtom()->Tags();
  const std::vector<double> expected = {500, 2000, 2900};
  ASSERT_EQ(kept.size(), expected.size());
  // The tolerance is one telemetry sample in milliseconds: 1000 * 0.1 = 100.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], expected[i], 1000 * sample) << i;
}

// A merge of the whole edit: each stream lasts as long as its edit says, the picture's edit no
// longer than the frames kept, and the short last sound packet keeps its own duration.
TEST_F(MergeFilesTest, UntrimmedMergeLastsAsLongAsItsMedia) {
  ASSERT_EQ(Utilities::MergeFiles(audioVideo_.string(), donor_.string(), output_.string(), {Utilities::kMetadataDonationTelemetry}, 0,
                                  Utilities::kMergeToTheEnd, nullptr, 0, 4), 0);
  Reader merged, edit;
  QuickTimeVideoTrackInfo video, editVideo;
  QuickTimeAudioTrackInfo audio, editAudio;
  ASSERT_TRUE(OpenMovieTracks(output_, merged, video, audio));
  ASSERT_TRUE(OpenMovieTracks(audioVideo_, edit, editVideo, editAudio));
  ASSERT_GT(editVideo.mediaStart, 0u) << "the fixture's B-frames delay its first shown frame";
  // A second entry in the duration table means that not all packets last equally long. Without it,
  // a merge that gives the last packet the full duration would pass unnoticed.
  ASSERT_GE(editAudio.timeToSample.size(), 2u) << "the fixture's last sound packet is short";
  EXPECT_EQ(audio.timeToSample, editAudio.timeToSample);
  EXPECT_EQ(audio.mediaDuration, editAudio.mediaDuration);

  const double movieScale = merged.GetMovieAtom().MovieHeader()->timeScale;
  const auto edits = FirstEdits(output_);
  ASSERT_GE(edits.size(), 2u);
  // Edit durations count in the movie's time scale, not in that of the track, so both are divided
  // by the movie header's value to get seconds.
  const double videoEdit = edits[0].second / movieScale, audioEdit = edits[1].second / movieScale;
  // The frames shown: from the edit's media time to the end of the last frame's composition.
  const double frames = static_cast<double>(video.numberOfFrames) * video.sampleDuration / video.timeScale;
  EXPECT_NEAR(videoEdit, frames, 1e-3);
  // Half a frame, about 16.7 ms, is allowed here, and half a sound packet, about 10.7 ms, for the
  // sound, so one frame or packet too many or too few shows up.
  EXPECT_NEAR(StreamDuration(output_, 0), videoEdit, 1.0 / 30 / 2);
  EXPECT_NEAR(StreamDuration(output_, 1), audioEdit, 1024.0 / 48000 / 2);
  EXPECT_NEAR(StreamDuration(output_, 1), StreamDuration(audioVideo_, 1), 1024.0 / 48000 / 2);
}

// A donor whose picture is wider than the time-code track's header can hold is refused, and so is
// the fuzzer's merge that found it.
TEST_F(MergeFilesTest, TimeCodeTrackWidthBeyondFixedPointIsRefused) {
  const auto input = FuzzCorpusFile("merge", "merge_timecode_track_width_fixed16_overflow.bin");
  // The first six bytes hold the merge's settings and the rest is the movie, so a shorter file
  // would make begin() + 6 invalid.
  ASSERT_GT(input.size(), 6u);
  ASSERT_EQ(input[3] & 2, 2) << "both inputs are the one movie";
  auto movie = folder_ / "wide.mov";
  WriteFileBytes(movie, std::vector<uint8_t>(input.begin() + 6, input.end()));
  std::set<Utilities::MetadataDonationType> donations;
  // The low three bits of the third byte choose the donation types 1 to 3, and the upper five give
  // the telemetry start in eighths of a second. A value of 0x2D (101 101) would choose types 1 and
  // 3 and start at 5 / 8 = 0.625 s.
  for (int type = 1; type <= 3; ++type)
    if (input[2] & (1 << (type - 1))) donations.insert(static_cast<Utilities::MetadataDonationType>(type));
  // The time-code track is what must be refused. An empty donation set is also answered with 4, so
  // without this check the test could pass for another reason.
  ASSERT_EQ(donations.count(Utilities::kMetadataDonationTimeCode), 1u);
  // Adding 1 to the second byte keeps the duration between 0.125 and 32 s. A duration of 0 would
  // be refused with the same status 4 before the width mattered.
  EXPECT_EQ(Utilities::MergeFiles(movie.string(), movie.string(), output_.string(), donations, input[0] / 8.0, (input[1] + 1) / 8.0,
                                  nullptr, (input[2] >> 3) / 8.0, 4),
            4);
  EXPECT_FALSE(std::filesystem::exists(output_));
}

}  // namespace
