// The asset reader's fan-out and limits, over movies made by ffmpeg: outputs of one demuxer drained
// one after the other, a time range on compressed packets, what may be added when, and files it
// must refuse.

#include "platform/media/AssetReader.h"

#include <gtest/gtest.h>

#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/URLAsset.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

using platform::media::AssetReader;
using platform::media::AssetReaderStatus;
using platform::media::AssetReaderTrackOutput;
using platform::media::MediaType;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

constexpr auto k420f = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;

// Counts samples until a null one. Null also follows a cancel, so the count alone does not prove
// that the track was read to its end; callers check the reader's status for that.
size_t drain(const std::shared_ptr<AssetReaderTrackOutput>& output) {
  size_t count = 0;
  while (output->copyNextSampleBuffer()) ++count;
  return count;
}

class AssetReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
  static std::shared_ptr<AssetReader> open(const std::filesystem::path& path) {
    platform::ErrorPtr error;
    auto reader = AssetReader::create(platform::URL::fileURL(path), &error);
    // An ASSERT cannot be used in a function that returns a value, so this only records the
    // failure. Callers must assert the reader themselves before using it.
    EXPECT_TRUE(reader) << platform::describeError(error);
    return reader;
  }
};

TEST_F(AssetReaderTest, OutputsOfOneFileAreDrainedIndependently) {
  const auto reader = open(movies().dualTrack);
  ASSERT_TRUE(reader);
  const auto video = reader->tracksWithMediaType(MediaType::Video);
  ASSERT_EQ(video.size(), 2u);
  const auto first = AssetReaderTrackOutput::create(video[0], k420f);
  const auto second = AssetReaderTrackOutput::create(video[1], k420f);
  reader->addOutput(first);
  reader->addOutput(second);
  ASSERT_TRUE(reader->startReading());
  // The second track to its end first: the first track's packets wait for it meanwhile.
  EXPECT_EQ(drain(second), 50u);
  // One drained output does not complete the reader. The status changes only after the first track
  // has been read to its end too.
  EXPECT_EQ(reader->status(), AssetReaderStatus::Reading);
  EXPECT_EQ(drain(first), 50u);
  EXPECT_EQ(reader->status(), AssetReaderStatus::Completed);
}

TEST_F(AssetReaderTest, SoundPacketsOfARangeOverlapIt) {
  const auto reader = open(movies().single);
  ASSERT_TRUE(reader);
  // With no pixel format the output hands over the packets as they are stored, undecoded.
  const auto audio = AssetReaderTrackOutput::create(reader->tracksWithMediaType(MediaType::Audio)[0], std::nullopt);
  reader->addOutput(audio);
  const TimeRange range = TimeRange::make(Time::make(2, 1), Time::make(1, 1));
  reader->setTimeRange(range);
  ASSERT_TRUE(reader->startReading());
  size_t count = 0;
  while (const auto sample = audio->copyNextSampleBuffer()) {
    // A packet belongs to the range when any part of it lies between 2 s and 3 s. The comparisons
    // are strict, so one that ends exactly at 2 s or starts exactly at 3 s is left out.
    EXPECT_GT(sample->outputEndTime(), range.start);
    EXPECT_LT(sample->presentationTimeStamp(), range.end());
    ++count;
  }
  // 44100 samples in 1024-sample packets, and the ones across both ends.
  EXPECT_GE(count, 43u);
  EXPECT_LE(count, 45u);
}

TEST_F(AssetReaderTest, OutputsAreOneATrackAndOnlyBeforeReading) {
  const auto reader = open(movies().single);
  ASSERT_TRUE(reader);
  const auto track = reader->tracksWithMediaType(MediaType::Video)[0];
  // A pixel format asks for decoded pictures, which a sound track cannot give, so no output is
  // made. The BGRA request below fails on a proper video track, because of the format alone.
  EXPECT_FALSE(AssetReaderTrackOutput::create(reader->tracksWithMediaType(MediaType::Audio)[0], k420f));
  EXPECT_FALSE(AssetReaderTrackOutput::create(track, platform::media::kPixelFormatType32BGRA));
  const auto output = AssetReaderTrackOutput::create(track, k420f);
  EXPECT_TRUE(reader->canAddOutput(*output));
  reader->addOutput(output);
  // This is a new output object, refused because its track already has one.
  EXPECT_FALSE(reader->canAddOutput(*AssetReaderTrackOutput::create(track, k420f)));
  ASSERT_TRUE(reader->startReading());
  // A reader starts once; a second start reports failure and leaves the first reading in progress
  // for the cancel below.
  EXPECT_FALSE(reader->startReading());
  reader->cancelReading();
  EXPECT_EQ(reader->status(), AssetReaderStatus::Cancelled);
  // Cancelling ends the outputs too, so a loop that copies samples until null stops.
  EXPECT_FALSE(output->copyNextSampleBuffer());
}

TEST_F(AssetReaderTest, FilesThatAreNoMovieAreRefusedWithAnError) {
  testsupport::TemporaryFolder folder;
  // An MPEG transport stream is a movie, but not one this reader opens.
  ASSERT_TRUE(testsupport::MakeMovieWithFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v mpeg2video -f mpegts",
                                               folder / "stream.mov"));
  // The transport stream carries a .mov name, so this case shows that the content decides and not
  // the extension.
  for (const auto& path : {movies().garbage, folder / "stream.mov", folder / "missing.mov"}) {
    SCOPED_TRACE(path.string());
    platform::ErrorPtr error;
    EXPECT_FALSE(AssetReader::create(platform::URL::fileURL(path), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::media::kAssetErrorDomain);
  }
  platform::ErrorPtr error;
  // The URL is well formed but names no local file, and it must be refused with an error as the
  // bad files are.
  EXPECT_FALSE(AssetReader::create(*platform::URL::fromString("http://127.0.0.1:1/a.mov"), &error));
  EXPECT_TRUE(error);
}

}  // namespace
