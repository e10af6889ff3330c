// The frame reader over movies made by ffmpeg: frames in presentation order from a file with
// B-frames, the frame count and durations, clipped ranges, a file without video, two video
// tracks, and the starts that fail or never end.

#include "OmniraKit/Export/VideoReaderIOS.h"

#include <gtest/gtest.h>

#include <future>

#include "support/MovieFixtures.h"

using platform::media::MediaType;
using platform::media::SampleBufferPtr;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

using namespace std::chrono_literals;

platform::URL fileURL(const std::filesystem::path& path) { return platform::URL::fileURL(path); }

// Starts the reader and waits for its completion; none when it did not come.
std::optional<bool> start(const std::shared_ptr<VideoReaderIOS>& reader) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto result = promise->get_future();
  reader->startReadingWithGroup(nullptr, nullptr, [promise](bool success) { promise->set_value(success); });
  if (result.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// Every frame of the first video output, through processNextFrame.
std::vector<SampleBufferPtr> readAll(const std::shared_ptr<VideoReaderIOS>& reader) {
  std::vector<SampleBufferPtr> frames;
  while (true) {
    SampleBufferPtr frame;
    const bool more = reader->processNextFrame([&](const VideoReaderIOS::TrackOutput& video, const VideoReaderIOS::TrackOutput&) {
      if (video) frame = video->copyNextSampleBuffer();
    });
    if (!more || !frame) break;
    frames.push_back(frame);
  }
  return frames;
}

class VideoReaderIOSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
};

TEST_F(VideoReaderIOSTest, AWholeFileGivesEveryFrameInPresentationOrderAsFullRangeNV12) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
  EXPECT_EQ(reader->width(), 128);
  EXPECT_EQ(reader->height(), 96);
  EXPECT_EQ(reader->frameNum(), 0);
  ASSERT_EQ(start(reader), true);
  EXPECT_NEAR(reader->videoFramerate(), 29.97, 0.01);
  EXPECT_FLOAT_EQ(reader->videoDurationInSeconds(), static_cast<float>(reader->movieAsset()->duration().seconds()));
  ASSERT_TRUE(reader->assetReaderAudioOutput());
  EXPECT_FALSE(reader->assetReaderSecondVideoOutput());
  EXPECT_FALSE(reader->assetReaderVideoOutput()->alwaysCopiesSampleData());

  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 300u);
  // The file is stored with B-frames: decode order is not display order, the output's is.
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i]->presentationTimeStamp(), Time::make(static_cast<int64_t>(i) * 1001, 30000)) << i;
  }
  const auto& image = frames[0]->imageBuffer();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelFormatType(), platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange);
  EXPECT_EQ(image->width(), 128);
  EXPECT_EQ(image->height(), 96);
  // 300 frames taken, plus the call that found the output dry.
  EXPECT_EQ(reader->frameNum(), 301);
}

TEST_F(VideoReaderIOSTest, TheAudioOutputHandsOverCompressedPackets) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
  ASSERT_EQ(start(reader), true);
  const auto sample = reader->assetReaderAudioOutput()->copyNextSampleBuffer();
  ASSERT_TRUE(sample);
  EXPECT_FALSE(sample->imageBuffer());
  ASSERT_TRUE(sample->audioFormatDescription());
  EXPECT_EQ(sample->audioFormatDescription()->facts().sampleRate, 44100);
  EXPECT_FALSE(sample->audioFormatDescription()->facts().magicCookie.empty());
  // An AAC packet of 1024 samples is a few hundred bytes, not 2 kB of decoded sound.
  EXPECT_GT(sample->totalSampleSize(), 0u);
  EXPECT_LT(sample->totalSampleSize(), 1024u);
}

TEST_F(VideoReaderIOSTest, RangesAreClippedToTheFile) {
  struct Case {
    const char* name;
    TimeRange asked;
    // What is read: its start, its duration, and how many frames that is.
    Time start;
    double seconds;
    size_t frames;
  };
  const Time whole = VideoReaderIOS::initWithURL(fileURL(movies().single))->movieAsset()->duration();
  const Case cases[] = {
      {"inside", TimeRange::make(Time::make(2, 1), Time::make(1, 1)), Time::make(2, 1), 1.0, 30},
      {"negative start ignored", TimeRange::make(Time::make(-1, 1), Time::make(3, 1)), Time::zero(), whole.seconds(), 300},
      {"past the end cut", TimeRange::make(Time::make(9, 1), Time::make(60, 1)), Time::make(9, 1), whole.seconds() - 9, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
    reader->setTimeRange(c.asked);
    EXPECT_EQ(reader->timeRange().start, c.start);
    ASSERT_EQ(start(reader), true);
    EXPECT_NEAR(reader->videoDurationInSeconds(), c.seconds, 1e-4);
    const auto frames = readAll(reader);
    ASSERT_EQ(frames.size(), c.frames);
    // From the first frame at or after the start on, though decoding began at a key frame before.
    EXPECT_GE(frames.front()->presentationTimeStamp(), c.start);
    EXPECT_LT(frames.front()->presentationTimeStamp() - c.start, Time::make(1001, 30000));
  }
}

TEST_F(VideoReaderIOSTest, TheFrameCountIsTheRateTimesTheDurationTruncated) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
  reader->setTimeRange(TimeRange::make(Time::zero(), Time::make(10, 1)));
  ASSERT_EQ(start(reader), true);
  EXPECT_EQ(reader->approximateFrameCount(), 299);
}

TEST_F(VideoReaderIOSTest, AFileWithoutVideoHasNoVideoOutputsAndNoFrames) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().noVideo));
  EXPECT_EQ(reader->width(), 0);
  EXPECT_EQ(reader->height(), 0);
  ASSERT_EQ(start(reader), true);
  EXPECT_FALSE(reader->assetReaderVideoOutput());
  EXPECT_FALSE(reader->assetReaderSecondVideoOutput());
  EXPECT_TRUE(reader->assetReaderAudioOutput());
  EXPECT_EQ(reader->videoFramerate(), 0.0f);
  EXPECT_EQ(reader->approximateFrameCount(), 0);
}

TEST_F(VideoReaderIOSTest, TwoVideoTracksGiveTwoOutputsInTrackOrder) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().dualTrack));
  ASSERT_EQ(start(reader), true);
  SampleBufferPtr top, bottom;
  EXPECT_TRUE(reader->processNextDualTrackFrame(
      [&](const VideoReaderIOS::TrackOutput& first, const VideoReaderIOS::TrackOutput& second, const VideoReaderIOS::TrackOutput& audio) {
        EXPECT_FALSE(audio);
        ASSERT_TRUE(first && second);
        top = first->copyNextSampleBuffer();
        bottom = second->copyNextSampleBuffer();
      }));
  ASSERT_TRUE(top && bottom);
  // Full range: white is 255 and black 0, not 235 and 16.
  EXPECT_GE(top->imageBuffer()->baseAddressOfPlane(0)[0], 250);
  EXPECT_LE(bottom->imageBuffer()->baseAddressOfPlane(0)[0], 5);
  EXPECT_EQ(reader->frameNum(), 1);
}

TEST_F(VideoReaderIOSTest, ABrokenFileStartsWithNoAndNextFrameCallsGetNothing) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().garbage));
  ASSERT_EQ(start(reader), false);
  bool called = false;
  EXPECT_FALSE(reader->processNextFrame([&](const VideoReaderIOS::TrackOutput& video, const VideoReaderIOS::TrackOutput& audio) {
    called = true;
    EXPECT_FALSE(video);
    EXPECT_FALSE(audio);
  }));
  EXPECT_TRUE(called);
  EXPECT_EQ(reader->frameNum(), 0);
}

TEST_F(VideoReaderIOSTest, ACancelledReaderNeverReportsItsStart) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
  reader->cancel();
  std::atomic<bool> called{false};
  reader->startReadingWithGroup(nullptr, nullptr, [&](bool) { called = true; });
  // The start runs on the reader's queue: once a later block there has run, it is over.
  reader->mainSerializationQueue()->sync([] {});
  EXPECT_FALSE(called);
  EXPECT_TRUE(reader->cancelled());
}

TEST_F(VideoReaderIOSTest, CancellingWhileReadingEndsTheFrames) {
  const auto reader = VideoReaderIOS::initWithURL(fileURL(movies().single));
  ASSERT_EQ(start(reader), true);
  EXPECT_TRUE(reader->processNextFrame([](const VideoReaderIOS::TrackOutput& video, const VideoReaderIOS::TrackOutput&) {
    EXPECT_TRUE(video->copyNextSampleBuffer());
  }));
  reader->cancel();
  EXPECT_FALSE(reader->processNextFrame(nullptr));
  EXPECT_EQ(reader->frameNum(), 1);
}

}  // namespace
