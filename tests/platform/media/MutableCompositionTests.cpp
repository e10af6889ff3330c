// Compositions over movies made by ffmpeg in the test: ranges placed and shifted, cut at the
// source's end, every refusal (a range past the end, another media type, a missing track, an
// invalid range, a file that is no movie) changing nothing, whole assets and deep copies.

#include "platform/media/MutableComposition.h"

#include <gtest/gtest.h>

#include "platform/media/URLAsset.h"
#include "support/TestTools.h"

using platform::media::MediaType;
using platform::media::MutableComposition;
using platform::media::Time;
using platform::media::TimeRange;
using platform::media::URLAsset;

namespace {

// Each test gets its own folder with a freshly made one-second movie, so the edges of the source
// are known: offsets in milliseconds from 0 to 1000 lie inside it.
class MutableCompositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // 1 s of 64 × 48 video at 25 fps with 1 s of sound.
    int status = 0;
    // The -t 1 ends the video, whose test source has no end of its own, so that both streams last
    // one second. The folder is quoted for the shell.
    testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 "
                            "-f lavfi -i sine=duration=1 -t 1 -c:v mpeg4 -c:a aac '" +
                                (folder / "m.mov").string() + "' 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    asset = URLAsset::create(platform::URL::fileURL(folder / "m.mov"));
    // Calling at(0) throws if the movie has no video track, so a bad fixture stops here and not
    // inside a test.
    video = asset->tracksWithMediaType(MediaType::Video).at(0);
  }

  static TimeRange range(int64_t startMs, int64_t durationMs) {
    return TimeRange::make(Time::make(startMs, 1000), Time::make(durationMs, 1000));
  }

  // Declared first and so destroyed last: the movie's folder outlives the asset that was opened
  // from it.
  testsupport::TemporaryFolder folder;
  std::shared_ptr<URLAsset> asset;
  platform::media::AssetTrack video;
};

TEST_F(MutableCompositionTest, InsertionsPlaceShiftAndCutPieces) {
  auto composition = MutableComposition::create();
  auto track = composition->addMutableTrackWithMediaType(MediaType::Video);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->trackID(), 1);
  // The first piece takes 200 to 500 ms of the source and sits at 0 until the next insertion
  // pushes it to 100.
  ASSERT_EQ(track->insertTimeRange(range(200, 300), video, asset, Time::zero()), nullptr);
  // Inserted before the first piece: that piece moves later by 100 ms.
  ASSERT_EQ(track->insertTimeRange(range(0, 100), video, asset, Time::zero()), nullptr);
  // Reaching past the source's end: cut at 1 s.
  ASSERT_EQ(track->insertTimeRange(range(800, 900), video, asset, Time::make(400, 1000)), nullptr);
  const auto& pieces = track->segments();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].sourceRange, range(0, 100));
  EXPECT_EQ(pieces[0].insertTime, Time::zero());
  EXPECT_EQ(pieces[1].sourceRange, range(200, 300));
  EXPECT_EQ(pieces[1].insertTime, Time::make(100, 1000));
  // 800 to 1700 ms was asked for and the source ends at 1000, so 200 ms remain. The pieces of 100,
  // 300 and 200 ms add up to the duration of 600 ms checked below.
  EXPECT_EQ(pieces[2].sourceRange, range(800, 200));
  EXPECT_EQ(pieces[2].insertTime, Time::make(400, 1000));
  EXPECT_EQ(pieces[2].sourceTrackID, video.trackID);
  EXPECT_EQ(composition->duration(), Time::make(600, 1000));
}

TEST_F(MutableCompositionTest, RefusedInsertionsChangeNothing) {
  std::vector<uint8_t> junk(2000, 0x33);
  testsupport::WriteFileBytes(folder / "junk.mov", junk);
  // An asset is created even for a file that is no movie; the error shows only when something is
  // inserted from it.
  const auto broken = URLAsset::create(platform::URL::fileURL(folder / "junk.mov"));
  platform::media::AssetTrack missing = video;
  // A copy of the real video track with only the id changed, so nothing but the id can cause the
  // refusal.
  missing.trackID = 42;
  const auto audio = asset->tracksWithMediaType(MediaType::Audio).at(0);
  // One refused insertion and the code it must give. Faults in the range or the track share one
  // code, and an unreadable source has another.
  struct Case {
    const char* what;
    TimeRange range;
    platform::media::AssetTrack track;
    std::shared_ptr<URLAsset> source;
    int64_t code;
  };
  const Case cases[] = {
      {"starts past the end", range(1500, 100), video, asset, platform::media::kAssetErrorInvalidSourceMedia},
      {"another media type", range(0, 100), audio, asset, platform::media::kAssetErrorInvalidSourceMedia},
      {"a track the asset lacks", range(0, 100), missing, asset, platform::media::kAssetErrorInvalidSourceMedia},
      {"an invalid range", TimeRange::invalid(), video, asset, platform::media::kAssetErrorInvalidSourceMedia},
      {"an infinite range", TimeRange::make(Time::zero(), Time::positiveInfinity()), video, asset,
       platform::media::kAssetErrorInvalidSourceMedia},
      {"no movie", range(0, 100), video, broken, platform::media::kAssetErrorUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new composition for each case, so that an empty segment list shows that this very
    // insertion left nothing behind.
    auto composition = MutableComposition::create();
    auto track = composition->addMutableTrackWithMediaType(MediaType::Video);
    const auto error = track->insertTimeRange(c.range, c.track, c.source, Time::zero());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), platform::media::kAssetErrorDomain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_TRUE(track->segments().empty());
  }
  auto composition = MutableComposition::create();
  // Here the whole composition is the target. Its tracks are made during the insertion, so a
  // refusal must not leave an empty one.
  const auto error = composition->insertTimeRange(range(0, 100), broken, Time::zero());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(composition->tracks().empty());
}

TEST_F(MutableCompositionTest, AWholeAssetFillsOneTrackPerSourceTrackAndCopiesAreDeep) {
  auto composition = MutableComposition::create();
  // Takes 100 to 600 ms of the source's video and sound, each into a track created for it, which
  // makes 500 ms in all.
  ASSERT_EQ(composition->insertTimeRange(range(100, 500), asset, Time::zero()), nullptr);
  ASSERT_EQ(composition->tracksWithMediaType(MediaType::Video).size(), 1u);
  ASSERT_EQ(composition->tracksWithMediaType(MediaType::Audio).size(), 1u);
  EXPECT_EQ(composition->duration(), Time::make(500, 1000));
  // A second insertion goes into the same tracks.
  ASSERT_EQ(composition->insertTimeRange(range(0, 100), asset, Time::make(500, 1000)), nullptr);
  // Still two tracks: the second insertion starts at 500 ms, where the first ends, and adds one
  // segment to each.
  EXPECT_EQ(composition->tracks().size(), 2u);
  EXPECT_EQ(composition->duration(), Time::make(600, 1000));

  const auto copy = composition->copy();
  ASSERT_EQ(copy->tracks().size(), 2u);
  EXPECT_NE(copy->tracks()[0], composition->tracks()[0]);
  // Changing the copy is what proves that it is deep. Its track goes from two segments to three,
  // while the original's stays at two.
  ASSERT_EQ(copy->tracks()[0]->insertTimeRange(range(0, 100), video, asset, Time::zero()), nullptr);
  EXPECT_EQ(copy->tracks()[0]->segments().size(), 3u);
  EXPECT_EQ(composition->tracks()[0]->segments().size(), 2u);
  // Preferred ids are kept unless taken.
  EXPECT_EQ(composition->addMutableTrackWithMediaType(MediaType::Video, 1), nullptr);
  // Id 1 already belongs to a track of this composition and gives null above; 7 is free and is
  // used as asked.
  EXPECT_EQ(composition->addMutableTrackWithMediaType(MediaType::Video, 7)->trackID(), 7);
}

}  // namespace
