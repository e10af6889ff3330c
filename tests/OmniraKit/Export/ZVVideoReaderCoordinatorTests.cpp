// The reader coordinator over movies made by ffmpeg: a front/back pair of unequal length read to
// its end, a single file whose pictures stop before the container does, two video tracks, files
// that cannot be read, and the frame numbers the delegate hears.

#include "OmniraKit/Export/ZVVideoReaderCoordinator.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <mutex>

#include "support/MovieFixtures.h"

using platform::media::SampleBufferPtr;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

using namespace std::chrono_literals;

platform::URL fileURL(const std::filesystem::path& path) { return platform::URL::fileURL(path); }
// The open-ended range asks for the whole movie. The coordinator cuts it to what the files hold,
// so a test can still expect a finite duration such as 2.0 s.
TimeRange everything() { return TimeRange::make(Time::zero(), Time::positiveInfinity()); }

// Keeps each frame number in the order heard. The mutex is there because the coordinator may call
// from a thread other than the test's, and frames() hands out a copy so the caller can compare it
// without holding the lock.
class RecordingDelegate : public ZVVideoReaderCoordinatorDelegate {
 public:
  void updateForCurrentFrame(int32_t frameNumber) override {
    std::lock_guard lock(mutex);
    heard.push_back(frameNumber);
  }
  std::vector<int32_t> frames() {
    std::lock_guard lock(mutex);
    return heard;
  }
  std::mutex mutex;
  std::vector<int32_t> heard;
};

// One shape for both kinds of request. A null first ends the reading loops, and finished then
// tells a normal end (true) from a failure (false).
struct Answer {
  SampleBufferPtr first, second;
  bool finished = false;
};

// Runs one pair request and waits for its answer.
template <typename Request>
std::optional<Answer> pair(Request request) {
  // Shared with the completion, so a callback that comes after the timeout still finds a live
  // promise. It also keeps the lambda copyable, which a captured std::promise, being move-only,
  // would not. A completion called twice would make set_value throw.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  request([promise](SampleBufferPtr a, SampleBufferPtr b, bool finished) { promise->set_value(Answer{a, b, finished}); });
  // A completion that never comes yields nullopt instead of hanging the run. The reading loops
  // stop on it, and the ASSERT_TRUE(answer) after them reports it.
  if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

template <typename Request>
std::optional<Answer> single(Request request) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  // The same wait for completions that carry one buffer; second stays null.
  request([promise](SampleBufferPtr a, bool finished) { promise->set_value(Answer{a, nullptr, finished}); });
  if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

class ZVVideoReaderCoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so no test opens a movie that was never
    // made.
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
};

TEST_F(ZVVideoReaderCoordinatorTest, AFrontBackPairOfUnequalLengthReadsTheShorterToItsEnd) {
  const auto coordinator = ZVVideoReaderCoordinator::initWithFrontURL(fileURL(movies().front), fileURL(movies().back), everything());
  EXPECT_EQ(coordinator->timeRange().duration.seconds(), 2.0);
  const auto delegate = std::make_shared<RecordingDelegate>();
  // Set before reading starts, since the start call already delivers the first pair and its number
  // 1 must be heard.
  coordinator->setDelegate(delegate);

  // Starting also answers with the first pair, so the 50 pairs are one from here and 49 from the
  // loop. One more request then comes back empty.
  auto answer = pair([&](auto done) { coordinator->startReadingAndGrabFirstFrame(done); });
  // Filled once both readers had started: the smaller count, not a count of 0 from a back
  // reader still setting up.
  EXPECT_EQ(coordinator->maxframe(), 50);
  // The writer copies the back file's sound.
  EXPECT_TRUE(coordinator->audioOutput());
  size_t pairs = 0;
  while (answer && answer->first) {
    // ASSERT rather than EXPECT, because the lines below dereference second.
    ASSERT_TRUE(answer->second);
    EXPECT_FALSE(answer->finished);
    EXPECT_EQ(answer->first->presentationTimeStamp(), answer->second->presentationTimeStamp());
    ++pairs;
    // The next request goes out only after the previous one has been answered, so two are never
    // pending together.
    answer = pair([&](auto done) { coordinator->getDualFrameBufferWithCompletion(done); });
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(pairs, 50u);
  // When one side runs dry, the frame the longer file may still have is not handed over alone.
  EXPECT_FALSE(answer->second);
  EXPECT_TRUE(answer->finished);
  // 1, 2, 3 … before each delivered pair; nothing for the missing one.
  std::vector<int32_t> expected(50);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(delegate->frames(), expected);
}

TEST_F(ZVVideoReaderCoordinatorTest, ADryReadLongBeforeTheExpectedEndIsAFailure) {
  // The container lasts 4 s for its sound, its pictures only 2 s: 100 frames are expected, 50
  // come.
  const auto coordinator = ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().shortVideo), everything());
  auto answer = single([&](auto done) { coordinator->startReadingAndGrabFirstSingleFrame(done); });
  // 4 s at 25 frames per second. The end test would pass from frame 95 on, far beyond the 50 that
  // arrive.
  EXPECT_EQ(coordinator->maxframe(), 100);
  size_t frames = 0;
  while (answer && answer->first) {
    ++frames;
    answer = single([&](auto done) { coordinator->getFrameBufferWithCompletion(done); });
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(frames, 50u);
  EXPECT_FALSE(answer->finished);
}

TEST_F(ZVVideoReaderCoordinatorTest, TheEndTestCountsFromFiveBeforeTheExpectedFrames) {
  const auto coordinator = ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().single), everything());
  // Sets the expected count directly, so the end test can be tried without reading: 300 - 5 = 295
  // is the first frame number that counts as the end, and numbers beyond 300 still do.
  coordinator->setMaxframe(300);
  EXPECT_FALSE(coordinator->isFinishedWithCurrentFrame(294));
  EXPECT_TRUE(coordinator->isFinishedWithCurrentFrame(295));
  EXPECT_TRUE(coordinator->isFinishedWithCurrentFrame(301));
}

TEST_F(ZVVideoReaderCoordinatorTest, ASingleFileWithARangeDeliversFramesOfThatRange) {
  const auto range = TimeRange::make(Time::make(1, 1), Time::make(1, 1));
  const auto coordinator = ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().single), range);
  EXPECT_EQ(coordinator->timeRange(), range);
  const auto delegate = std::make_shared<RecordingDelegate>();
  coordinator->setDelegate(delegate);
  auto answer = single([&](auto done) { coordinator->startReadingAndGrabFirstSingleFrame(done); });
  // 1 s at 30000/1001 frames per second is 29.97 frames, and the fraction is dropped. The range
  // really holds 30, one more than expected, which the end test allows.
  EXPECT_EQ(coordinator->maxframe(), 29);
  std::vector<Time> times;
  while (answer && answer->first) {
    times.push_back(answer->first->presentationTimeStamp());
    answer = single([&](auto done) { coordinator->getFrameBufferWithCompletion(done); });
  }
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->finished);
  ASSERT_EQ(times.size(), 30u);
  // Timestamps stay on the movie's own clock. Frame 29 lies at 0.968 s, before the range; frame 30
  // at 1.001 s is the first inside it, and frame 59 at 1.969 s the last.
  EXPECT_EQ(times.front(), Time::make(30 * 1001, 30000));
  EXPECT_EQ(delegate->frames().size(), 30u);
  // Frame numbers, unlike timestamps, count from 1 within the range.
  EXPECT_EQ(delegate->frames().back(), 30);
}

TEST_F(ZVVideoReaderCoordinatorTest, DualTrackModeGivesTheFirstTrackAsTopAndTheSecondAsBottom) {
  const auto coordinator = ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().dualTrack), everything());
  auto answer = pair([&](auto done) { coordinator->startReadingAndGrabFirstDualTrackFrame(done); });
  size_t pairs = 0;
  while (answer && answer->first) {
    ASSERT_TRUE(answer->second);
    // The first byte of plane 0 tells the tracks apart: near 255 in the first, near 0 in the
    // second, with a small margin on each. Swapped tracks would fail both checks.
    EXPECT_GE(answer->first->imageBuffer()->baseAddressOfPlane(0)[0], 250);
    EXPECT_LE(answer->second->imageBuffer()->baseAddressOfPlane(0)[0], 5);
    ++pairs;
    answer = pair([&](auto done) { coordinator->getDualTrackFrameBuffersWithCompletion(done); });
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(pairs, 50u);
  EXPECT_TRUE(answer->finished);
}

TEST_F(ZVVideoReaderCoordinatorTest, AReaderThatFailsToStartIsNeverTheNormalEnd) {
  // A file that can't be read expects 0 frames, so frame 0 would pass the end test: it must not.
  struct Case {
    const char* name;
    // A function, so that each coordinator is made inside the loop, under the trace that names its
    // case.
    std::function<std::shared_ptr<ZVVideoReaderCoordinator>()> make;
    bool pair;
  };
  const Case cases[] = {
      {"single", [] { return ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().garbage), everything()); }, false},
      {"front/back", [] {
         // Only the back file is unreadable: one bad reader is enough to fail the pair.
         return ZVVideoReaderCoordinator::initWithFrontURL(fileURL(movies().front), fileURL(movies().garbage), everything());
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto coordinator = c.make();
    const auto delegate = std::make_shared<RecordingDelegate>();
    coordinator->setDelegate(delegate);
    const auto answer = c.pair ? pair([&](auto done) { coordinator->startReadingAndGrabFirstFrame(done); })
                               : single([&](auto done) { coordinator->startReadingAndGrabFirstSingleFrame(done); });
    // The failure must still reach the completion; silence would show up here as a timeout.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    // With 0 expected frames the end test starts at -5, so the count alone would call frame 0
    // finished.
    EXPECT_FALSE(answer->finished);
    EXPECT_TRUE(delegate->frames().empty());
  }
}

TEST_F(ZVVideoReaderCoordinatorTest, RequestsWithoutAReaderOrACompletionAnswerAtOnceOrNotAtAll) {
  const auto coordinator = ZVVideoReaderCoordinator::initWithSingleURL(fileURL(movies().single), everything());
  // The pair operations need the front and back readers this coordinator lacks: answered on the
  // caller's thread.
  bool answered = false;
  // Capturing a local by reference works here because the completion runs before the call returns.
  coordinator->getDualFrameBufferWithCompletion([&](SampleBufferPtr a, SampleBufferPtr b, bool finished) {
    answered = true;
    EXPECT_FALSE(a || b || finished);
  });
  EXPECT_TRUE(answered);
  // With no completion there is nobody to answer, so these three calls need only return.
  coordinator->getDualFrameBufferWithCompletion(nullptr);
  coordinator->startReadingAndGrabFirstFrame(nullptr);
  coordinator->getFrameBufferWithCompletion(nullptr);
  bool gotNil = false;
  // A null reader still gets its callback, with both outputs empty, before the call returns.
  coordinator->getFrameFromReader(nullptr, [&](const VideoReaderIOS::TrackOutput& video, const VideoReaderIOS::TrackOutput& audio) {
    gotNil = !video && !audio;
  });
  EXPECT_TRUE(gotNil);
  // Signalling while no request is waiting must simply return.
  coordinator->signalNextFrameBuffer();
}

}  // namespace
