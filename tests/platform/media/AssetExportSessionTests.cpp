// The passthrough export session: pieces of a movie's tracks joined at their new times without
// re-encoding, and what it refuses.

#include "platform/media/AssetExportSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/MovieFixtures.h"
#include "support/TestTools.h"

namespace {

using platform::media::AssetExportSession;
using platform::media::Time;
using platform::media::TimeRange;

// A timescale of 600 holds whole seconds exactly: sec(4) is 2400/600.
Time sec(double s) { return Time::makeWithSeconds(s, 600); }

// Parsing is told not to throw, so output that is no JSON gives a discarded value, and a failing
// ffprobe gives null. Neither contains "packets", which is why callers assert that key before they
// read further.
nlohmann::json probe(const std::filesystem::path& movie, const std::string& select) {
  int status = 0;
  const std::string out = testsupport::RunCommand(
      "ffprobe -v error -select_streams " + select + " -show_packets -show_streams -of json '" + movie.string() + "'", &status);
  return status == 0 ? nlohmann::json::parse(out, nullptr, false) : nlohmann::json{};
}

class AssetExportSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("ffprobe") || !testsupport::MovieFixtures::get().available) GTEST_SKIP() << "ffmpeg is needed";
  }
  testsupport::TemporaryFolder folder;
};

TEST_F(AssetExportSessionTest, PiecesOfSoundLandAtTheirTimesBesideTheWholePictureUnencoded) {
  const auto& movies = testsupport::MovieFixtures::get();
  // The picture of the whole single movie; sound 1–2 s placed at 0 and 2–3 s placed at 4 s.
  auto session = AssetExportSession::passthrough(platform::URL::fileURL(folder / "joined.mov"));
  // An infinite duration takes the track to its end, so the length of the movie need not be known
  // here.
  session->addVideoSegment(movies.single, TimeRange::make(Time::zero(), Time::positiveInfinity()), Time::zero());
  session->addAudioSegment(movies.single, TimeRange::make(sec(1), sec(1)), Time::zero());
  session->addAudioSegment(movies.single, TimeRange::make(sec(2), sec(1)), sec(4));
  ASSERT_EQ(session->exportSynchronously(), nullptr);

  const auto video = probe(folder / "joined.mov", "v");
  ASSERT_TRUE(video.contains("packets"));
  // Each picture of the source must arrive as one packet; a lost or doubled one changes the count.
  EXPECT_EQ(video["packets"].size(), 300u);
  EXPECT_EQ(video["streams"][0]["codec_name"], "h264");
  const auto audio = probe(folder / "joined.mov", "a");
  ASSERT_TRUE(audio.contains("packets"));
  EXPECT_EQ(audio["streams"][0]["codec_name"], "aac");
  // The sound should fill 0–1 s and 4–5 s, so 2 s lies inside the gap and splits the packets into
  // the two pieces. The start values are beyond real times, so a piece without packets fails the
  // checks below.
  double first = 1e9, gapStart = -1, afterGap = 1e9;
  for (const auto& packet : audio["packets"]) {
    const double t = std::stod(packet["pts_time"].get<std::string>());
    first = std::min(first, t);
    if (t < 2) gapStart = std::max(gapStart, t);
    if (t >= 2) afterGap = std::min(afterGap, t);
  }
  // The tolerance is a little more than one sound packet, 1024 / 44100 ≈ 0.023 s, because a cut
  // can only fall between packets.
  EXPECT_NEAR(first, 0, 0.03);
  EXPECT_LT(gapStart, 1.0);
  EXPECT_NEAR(afterGap, 4, 0.03);
}

TEST_F(AssetExportSessionTest, ALinkAtTheOutputPathOrAMissingInputIsAnErrorAndLeavesNothing) {
  const auto& movies = testsupport::MovieFixtures::get();
  const auto target = folder / "target.txt";
  testsupport::WriteFileBytes(target, {7});
  // The link leads to a file that exists, so an export that simply opened its path would overwrite
  // the target. The byte 7 read back below shows that it did not.
  ASSERT_EQ(::symlink(target.c_str(), (folder / "link.mov").c_str()), 0);
  auto linked = AssetExportSession::passthrough(platform::URL::fileURL(folder / "link.mov"));
  linked->addVideoSegment(movies.single, TimeRange::make(Time::zero(), sec(1)), Time::zero());
  EXPECT_NE(linked->exportSynchronously(), nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(target), (std::vector<uint8_t>{7}));

  // The three failing sessions share one output path, so the single check at the end shows that
  // none of them left a file.
  auto missing = AssetExportSession::passthrough(platform::URL::fileURL(folder / "none.mov"));
  missing->addAudioSegment(folder / "absent.mov", TimeRange::make(Time::zero(), sec(1)), Time::zero());
  EXPECT_NE(missing->exportSynchronously(), nullptr);
  auto garbage = AssetExportSession::passthrough(platform::URL::fileURL(folder / "none.mov"));
  garbage->addVideoSegment(movies.garbage, TimeRange::make(Time::zero(), sec(1)), Time::zero());
  EXPECT_NE(garbage->exportSynchronously(), nullptr);
  // A sound piece from a movie without sound.
  auto silent = AssetExportSession::passthrough(platform::URL::fileURL(folder / "none.mov"));
  // The session is given a valid movie here, so the error comes from the lack of a sound track and
  // not from opening the file.
  silent->addAudioSegment(movies.dualTrack, TimeRange::make(Time::zero(), sec(1)), Time::zero());
  EXPECT_NE(silent->exportSynchronously(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.mov"));
}

}  // namespace
