// The spherical player view's media players over real movies: the fixtures' front/back pair (two
// players that must stay aligned) and a single track, on the CPU device. Time runs on the manual
// clock; waits only cover the players' seek and decoding threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/PlayerItem.h"
#include "support/MovieFixtures.h"

namespace {

using platform::media::Time;
using View = ZVSphericalPlayerView;
using Composition = ZVSphericalVideoAssetProvider::CompositionPtr;

// Collects what the view reports. The rates are locked and the end count is atomic, so those
// callbacks may come from another thread while the test reads; the statuses and observer fields
// are plain and rely on their callbacks not running alongside the test body.
class RecordingDelegate : public ZVSphericalPlayerViewDelegate {
 public:
  void statusChanged(int64_t status) override { statuses.push_back(status); }
  void rateChanged(float rate) override {
    std::lock_guard lock(mutex);
    rates.push_back(rate);
  }
  void playerItemDidReachEnd() override { ++ends; }
  void periodicTimeObserverChanged(const std::shared_ptr<void>& observer) override {
    ++observerChanges;
    lastObserver = observer;
  }
  std::vector<float> ratesSeen() {
    std::lock_guard lock(mutex);
    return rates;
  }
  std::vector<int64_t> statuses;
  std::mutex mutex;
  std::vector<float> rates;
  std::atomic<int> ends{0};
  int observerChanges = 0;
  std::shared_ptr<void> lastObserver;
};

// An empty path gives null, which is how a test leaves a track out; a failed insertion gives null
// too. The whole asset goes in at time zero, so composition time and movie time are the same.
Composition compositionOf(const std::filesystem::path& path) {
  if (path.empty()) return nullptr;
  const auto asset = platform::media::URLAsset::create(platform::URL::fileURL(path));
  auto composition = platform::media::MutableComposition::create();
  if (composition->insertTimeRange({Time::zero(), asset->duration()}, asset, Time::zero())) return nullptr;
  return composition;
}

// A movie whose tracks are the given files; its set-up completes at once, or when the test says.
class MovieProvider : public ZVSphericalVideoAssetProvider {
 public:
  // The slot a movie lands in decides what the view can play. With one buffer, projection 3 fills
  // the front slot and other projections the stitched one; with two, projections 6 and 7 fill top
  // and bottom and the rest front and back. Leaving out `second` makes the second track null.
  MovieProvider(int buffers, int64_t projection, std::filesystem::path first, std::filesystem::path second = {},
                bool held = false)
      : held_(held) {
    setAssetSize({64, 48});
    setAssetProjection(projection);
    setNumberOfPixelBuffers(buffers);
    // The frame-loop tests count in 25ths of a second to match, so frame n is the one at n/25 s.
    setFrameRate(25);
    if (buffers < 2) {
      (projection == 3 ? setFrontVideo(compositionOf(first)) : setStitchedVideo(compositionOf(first)));
    } else if (projection == 6 || projection == 7) {
      setTopVideo(compositionOf(first));
      setBottomVideo(compositionOf(second));
    } else {
      setFrontVideo(compositionOf(first));
      setBackVideo(compositionOf(second));
    }
  }
  // A null argument means no error. When held, the completion is parked until complete(), which
  // leaves a test room to configure the view before set-up ends.
  void setupAssets(SetupCompletion completion) override {
    if (held_)
      completion_ = std::move(completion);
    else
      completion(nullptr);
  }
  void complete() {
    if (completion_) completion_(nullptr);
  }

 private:
  bool held_;
  SetupCompletion completion_;
};

class ZVSphericalPlayerViewPlaybackTest : public ::testing::Test {
 protected:
  // A skip returns before the clock and delegate exist; googletest then leaves out the test body
  // but still runs TearDown, which is why that checks the view first. The clock goes in before a
  // test builds its view, so the view lives on manual time from the start.
  void SetUp() override {
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
    clock = platform::ManualClock::install();
    delegate = std::make_shared<RecordingDelegate>();
  }
  void TearDown() override {
    if (view) view->clean();
    view.reset();
    // Blocks the view left on the main queue run here, while the manual clock is still the current
    // one; resetting the clock first would run them under another clock.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
  // Two buffers with projection 3 give a front and a back movie, and the view is ready by the time
  // the initializer returns. The ASSERT only leaves this helper: after a failure the calling test
  // carries on.
  void makePair() {
    view = View::initWithSphericalAssetProvider(std::make_shared<MovieProvider>(2, 3, movies().front, movies().back),
                                                delegate);
    ASSERT_EQ(view->status(), View::Ready);
  }
  void advance(double seconds) {
    clock->advance(platform::secondsToDuration(seconds));
    platform::DispatchQueue::drainMain();
  }
  // Seeks finish on the players' own threads in real time, so moving the manual clock does not
  // help; the main queue is run until the view stops seeking. False means it was still seeking
  // when the wait gave up.
  bool seekSettled() {
    return platform::DispatchQueue::runMainUntil([&] { return !view->isSeeking(); });
  }
  // Gives 0 when the attributes are no dictionary or lack the key, so a missing format shows as a
  // failed comparison instead of a null dereference.
  uint32_t pixelFormatOf(const View::OutputPtr& output) {
    const platform::Value* format =
        output->pixelBufferAttributes().dictionaryPtr()
            ? output->pixelBufferAttributes().dictionaryPtr()->find(platform::Value("PixelFormatType"))
            : nullptr;
    return format ? format->toUInt32() : 0;
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<View> view;
};

TEST_F(ZVSphericalPlayerViewPlaybackTest, ALensPairGetsTwoPlayersFullRangeOutputsAndOneStatus) {
  makePair();
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Ready});
  ASSERT_TRUE(view->playerFront() && view->playerBack());
  EXPECT_FALSE(view->playerSingle());
  EXPECT_EQ(view->masterPlayer(), view->playerFront());
  EXPECT_TRUE(view->frontPlayerReady() && view->backPlayerReady());
  EXPECT_FALSE(view->readyTimerPending());
  for (const auto& player : {view->playerFront(), view->playerBack()}) {
    EXPECT_FALSE(player->automaticallyWaitsToMinimizeStalling());
    EXPECT_NE(player->preferredVideoDecoderGPURegistryID(), 0u) << "decodes on the view's device";
  }
  ASSERT_TRUE(view->videoOutputFront() && view->videoOutputBack());
  EXPECT_EQ(pixelFormatOf(view->videoOutputFront()), platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange);
  EXPECT_EQ(view->playerBack()->currentItem()->outputs(), std::vector<View::OutputPtr>{view->videoOutputBack()});
  ASSERT_TRUE(view->macDisplayLink());
  EXPECT_EQ(view->duration(), Time::make(3, 1));

  view->tearDownPlayers();
  EXPECT_FALSE(view->masterPlayer() || view->playerFront() || view->playerBack() || view->videoOutputFront() ||
               view->videoOutputBack());
  EXPECT_FALSE(view->frontPlayerReady() || view->backPlayerReady() || view->isPlaying());
  EXPECT_TRUE(view->macDisplayLink()) << "tear-down leaves the display link";
}

// Projection 3 with one buffer puts the movie in the front slot and leaves the stitched slot
// unset, so the duration of 3 s can only come from the front movie. A single track is asked for in
// video range, unlike the pair's full range.
TEST_F(ZVSphericalPlayerViewPlaybackTest, ASingleFisheyeTrackPlaysTheFrontMovieInVideoRange) {
  view = View::initWithSphericalAssetProvider(std::make_shared<MovieProvider>(1, 3, movies().front), delegate);
  EXPECT_EQ(view->status(), View::Ready);
  ASSERT_TRUE(view->playerSingle());
  EXPECT_EQ(view->masterPlayer(), view->playerSingle());
  EXPECT_EQ(view->duration(), Time::make(3, 1)) << "the front movie, not a stitched one";
  EXPECT_EQ(pixelFormatOf(view->videoOutputSingle()), platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange);
  EXPECT_TRUE(view->macDisplayLink());
}

// The back composition is null, so the back player never becomes ready and the view retries every
// half second. The first rebuild comes at 0.5 s, not at 0.49 s. Then kMaxRebuilds more half
// seconds pass: all but the last bring the count to its limit, and the last finds no rebuild left
// and reports Failed.
TEST_F(ZVSphericalPlayerViewPlaybackTest, APairWhoseBackNeverComesIsRebuiltThenFails) {
  view = View::initWithSphericalAssetProvider(std::make_shared<MovieProvider>(2, 3, movies().front), delegate);
  EXPECT_EQ(view->status(), View::NotReady);
  EXPECT_TRUE(view->frontPlayerReady());
  EXPECT_FALSE(view->backPlayerReady());
  EXPECT_FALSE(view->macDisplayLink()) << "one output is not enough for a display link";
  const auto firstFront = view->playerFront();
  advance(0.49);
  EXPECT_EQ(view->playerFront(), firstFront);
  advance(0.01);
  EXPECT_EQ(view->pairRebuilds(), 1);
  EXPECT_NE(view->playerFront(), firstFront) << "the pair was made again";
  for (int i = 0; i < ZVPlayerPairReadiness::kMaxRebuilds; ++i) advance(0.5);
  EXPECT_EQ(view->pairRebuilds(), ZVPlayerPairReadiness::kMaxRebuilds);
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Failed});
  advance(5);
  EXPECT_EQ(delegate->statuses.size(), 1u);
}

TEST_F(ZVSphericalPlayerViewPlaybackTest, AKeyframedPairSeeksToTheKeyframeMediaTimeAndIsReadyAtItsEnd) {
  // The provider is held so that the keyframing player can be set before set-up completes; set
  // afterwards, it would find a view that is already ready.
  auto provider = std::make_shared<MovieProvider>(2, 3, movies().front, movies().back, true);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  const auto keyframing = KeyframingPlayer::initWithStartTime(Time::zero(), Time::make(3, 1), Time::make(1, 1), 0);
  view->setKeyframingPlayer(keyframing);
  provider->complete();
  EXPECT_TRUE(view->keyframeRestartSeek());
  EXPECT_EQ(view->status(), View::NotReady) << "not ready before the seek ends";
  ASSERT_TRUE(seekSettled());
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Ready});
  EXPECT_FALSE(view->keyframeRestartSeek());
  EXPECT_EQ(view->playerFront()->currentTime(), Time::make(1, 1));
  EXPECT_EQ(view->playerBack()->currentTime(), Time::make(1, 1));
}

// Seeks made during a running one collapse to the newest target: the seek to 1/2 s starts, 1 s is
// replaced by 3/2 s while it runs, and so each player seeks twice, to 0.5 s and then to 1.5 s.
TEST_F(ZVSphericalPlayerViewPlaybackTest, ThreeSeeksMoveEachPlayerTwiceAndPlayStartsThePairTogether) {
  makePair();
  view->seekToTime(Time::make(1, 2));
  view->seekToTime(Time::make(1, 1));
  view->seekToTime(Time::make(3, 2));
  // Playing during the seek could let one player run before the other has arrived, so the request
  // is kept and both start when the last seek is done.
  view->play();
  EXPECT_FLOAT_EQ(view->rate(), 0) << "play waits for the seek";
  ASSERT_TRUE(seekSettled());
  EXPECT_EQ(view->playerFront()->seekCount(), 2u);
  EXPECT_EQ(view->playerBack()->seekCount(), 2u);
  EXPECT_FLOAT_EQ(view->playerFront()->rate(), 1);
  EXPECT_FLOAT_EQ(view->playerBack()->rate(), 1);
  advance(0.2);
  EXPECT_EQ(view->playerFront()->currentTime(), view->playerBack()->currentTime());
  // 1.5 s from the last seek plus 0.2 s of play gives 1.7 s.
  EXPECT_EQ(view->currentTime(), Time::make(3, 2) + Time::make(1, 5));
  // Inactive while playing is refused; the link keeps running.
  view->updateActiveState(false);
  EXPECT_TRUE(view->active());
  EXPECT_TRUE(view->macDisplayLink()->isRunning());
  view->setVolume(0.25f);
  EXPECT_FLOAT_EQ(view->playerFront()->volume(), 0.25f);
  EXPECT_FLOAT_EQ(view->playerBack()->volume(), 1.0f);
  view->pause();
  ASSERT_TRUE(seekSettled());
  EXPECT_FLOAT_EQ(view->playerBack()->rate(), 0);
  EXPECT_EQ(view->playerFront()->currentTime(), view->playerBack()->currentTime());
}

// The end handle is set at 0.6 s and the clock moves 0.65 s, past it. Stopping alone could leave
// the players a little beyond the handle; the seek back is what makes both final times exactly
// 6/10.
TEST_F(ZVSphericalPlayerViewPlaybackTest, TheTrimTriggerPausesSeeksBackAndReportsTheEnd) {
  makePair();
  view->trimTimeUpdated(Time::make(3, 10), true);  // the start handle does nothing
  EXPECT_FALSE(view->trimEndTimer());
  view->trimTimeUpdated(Time::make(6, 10), false);
  view->play();
  advance(0.65);
  EXPECT_EQ(delegate->ends.load(), 1);
  EXPECT_FALSE(view->isPlaying());
  ASSERT_TRUE(seekSettled());
  EXPECT_EQ(view->currentTime(), Time::make(6, 10));
  EXPECT_EQ(view->playerBack()->currentTime(), Time::make(6, 10));
  EXPECT_FLOAT_EQ(view->rate(), 0);
  view->trimTimesCleared();
  EXPECT_FALSE(view->trimEndTimer());
  EXPECT_EQ(view->easingForTime(Time::zero()), View::kNoEasing);
  EXPECT_FALSE(view->updateEasing(1, Time::zero()));
}

TEST_F(ZVSphericalPlayerViewPlaybackTest, TheTimeObserverIsOneAndOnlyTheRegisteredOneIsRemoved) {
  makePair();
  // The block holds this by reference, so the observer must be removed before the test body
  // returns; clean() in TearDown would come too late.
  std::atomic<int> calls{0};
  const auto observer = view->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr, [&](Time) { ++calls; });
  ASSERT_TRUE(observer);
  EXPECT_FALSE(view->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr, [](Time) {}));
  view->removeTimeObserver(std::make_shared<int>(1));  // not an observer: ignored
  EXPECT_EQ(view->timeObserver(), observer);
  view->play();
  advance(0.35);
  // At a tenth of a second, 0.35 s brings calls at 0.1, 0.2 and 0.3. Only a lower bound is
  // checked, so an extra call, for instance at the start of play, does no harm.
  EXPECT_GE(calls.load(), 3);
  view->removeTimeObserver(observer);
  EXPECT_FALSE(view->timeObserver());
  const int seen = calls.load();
  advance(0.5);
  EXPECT_EQ(calls.load(), seen);
}

// ---- The photo clock ----

class ZVSphericalPlayerViewPhotoClockTest : public ZVSphericalPlayerViewPlaybackTest {
 protected:
  // A photo has no media player; a timebase keeps its time instead. The provider gets no track
  // path here, so no director track limits how far that time runs.
  void makePhoto() {
    view = View::initWithSphericalAssetProvider(
        ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4)), delegate);
    ASSERT_EQ(view->status(), View::Ready);
    ASSERT_TRUE(view->photoMotionTimebase());
  }
};

TEST_F(ZVSphericalPlayerViewPhotoClockTest, APhotoPlaysOnItsClockAndStepsWholeSeconds) {
  makePhoto();
  EXPECT_FALSE(view->masterPlayer());
  view->play();
  EXPECT_FLOAT_EQ(view->rate(), 1);
  EXPECT_EQ(delegate->ratesSeen(), std::vector<float>{1});
  advance(1.5);
  EXPECT_EQ(view->currentTime().seconds(), 1.5);
  view->pause();
  EXPECT_FLOAT_EQ(view->rate(), 0);
  EXPECT_EQ(delegate->ratesSeen(), (std::vector<float>{1, 0}));
  view->stepByCount(3);
  EXPECT_EQ(view->currentTime().seconds(), 4.5);
  view->seekToTime(Time::make(1, 1));
  EXPECT_EQ(view->currentTime(), Time::make(1, 1));
}

// Photo time has its own timer instead of the player's observer, so the add call returns that
// timer and timeObserver() stays empty.
TEST_F(ZVSphericalPlayerViewPhotoClockTest, ThePhotoTimerServesTheObserverAndMovesWithATransition) {
  makePhoto();
  std::vector<Time> seen;
  const auto observer =
      view->addPeriodicTimeObserverForInterval(Time::make(1, 2), nullptr, [&](Time t) { seen.push_back(t); });
  ASSERT_TRUE(observer);
  EXPECT_EQ(observer, std::shared_ptr<void>(view->photoMotionPeriodicTimeObserver()));
  EXPECT_FALSE(view->timeObserver());
  view->play();
  advance(1.0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back().seconds(), 1.0) << "the block gets the photo clock's time";
  // A transition while the photo timer serves moves the timer too: one timer, still calling.
  view->transitionTimeObserverWithKeyframingPlayerDealloc(false);
  EXPECT_EQ(delegate->observerChanges, 1);
  EXPECT_FALSE(delegate->lastObserver) << "the photo timer took over";
  ASSERT_TRUE(view->photoMotionPeriodicTimeObserver());
  // observer still holds the old timer, so its address cannot be reused and a different pointer
  // proves a new timer.
  EXPECT_TRUE(observer != std::shared_ptr<void>(view->photoMotionPeriodicTimeObserver()));
  EXPECT_TRUE(std::static_pointer_cast<platform::DispatchTimer>(observer)->isCancelled());
  advance(0.5);
  // With a period of 1/2 s, one more half second adds one call to the two at 0.5 and 1.0 s; if the
  // old timer still ran there would be four.
  EXPECT_EQ(seen.size(), 3u);
  view->removeTimeObserver(view->photoMotionPeriodicTimeObserver());
  EXPECT_FALSE(view->photoMotionPeriodicTimeObserver());
  advance(1.0);
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace

// ---- The frame loop ----

namespace frameloop {

using View = ZVSphericalPlayerView;
using platform::media::Time;

View::Matrix quarterTurnAboutZ() {
  View::Matrix m{};
  m.columns[0] = {0, 1, 0, 0};
  m.columns[1] = {-1, 0, 0, 0};
  m.columns[2] = {0, 0, 1, 0};
  m.columns[3] = {0, 0, 0, 1};
  return m;
}

bool nearly(const View::Matrix& a, const View::Matrix& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (std::fabs(a.columns[c][r] - b.columns[c][r]) > 1e-5f) return false;
  return true;
}

}  // namespace frameloop

class ZVSphericalPlayerViewFrameLoopTest : public ZVSphericalPlayerViewPlaybackTest {
 protected:
  // The clock stands still between calls to advance(), so repeated frames with now() ask for the
  // same moment.
  platform::media::DisplayTimeStamp now() const { return {clock->now(), std::chrono::milliseconds(16)}; }
  // Moves the paused pair to `time` and waits until it is there.
  void seekPair(Time time) {
    view->seekToTime(time);
    ASSERT_TRUE(seekSettled());
  }
};

TEST_F(ZVSphericalPlayerViewFrameLoopTest, APairIsHandedOverWithTheFrontDisplayTimeOnlyWhenBothAreNew) {
  makePair();
  // Between two frames: the item time asked is not the frame's own time.
  seekPair(Time::make(3, 100));
  // At 25 frames a second 0.03 s falls inside the first frame, which runs from 0 to 0.04 s. The
  // return value is the time asked for, while sampleTime is the frame's own start, 0.
  EXPECT_EQ(view->processFrameAtTimeInterval(now()), Time::make(3, 100));
  EXPECT_TRUE(view->outputsWorking());
  EXPECT_EQ(view->sampleTime(), Time::zero()) << "the front buffer's display time";
  ASSERT_TRUE(view->getCurrentPixelBuffer());
  // Fetching the buffers clears the new-frame flag but keeps them, so this second fetch still gets
  // both.
  EXPECT_EQ(view->getCurrentPixelBuffer()->size(), 2u);
  EXPECT_FALSE(view->hasNewPixelBuffer());
  // The same frame again is nothing new.
  view->processFrameAtTimeInterval(now());
  EXPECT_FALSE(view->hasNewPixelBuffer());
}

TEST_F(ZVSphericalPlayerViewFrameLoopTest, ALaggingBackHandsNothingOverAndOnlyItIsRemadeOnThe30thMiss) {
  makePair();
  const auto front = view->videoOutputFront();
  const auto back = view->videoOutputBack();
  // The view is not told, so it goes on asking an output that is no longer attached to the item.
  view->playerBack()->currentItem()->removeOutput(back);  // the back will never deliver
  for (int i = 1; i < ZVPlayerFramePull::kRecoveryTicks; ++i) view->processFrameAtTimeInterval(now());
  EXPECT_FALSE(view->hasNewPixelBuffer());
  EXPECT_EQ(view->failedCounter(), ZVPlayerFramePull::kRecoveryTicks - 1);
  view->processFrameAtTimeInterval(now());
  EXPECT_EQ(view->failedCounter(), 0);
  EXPECT_EQ(view->videoOutputFront(), front);
  ASSERT_NE(view->videoOutputBack(), back);
  EXPECT_EQ(view->playerBack()->currentItem()->outputs(), std::vector<View::OutputPtr>{view->videoOutputBack()});
  // The clock has not moved since the misses, so the front frame of this moment must not have been
  // used up by them, or the pair could not be new now.
  view->processFrameAtTimeInterval(now());
  EXPECT_TRUE(view->hasNewPixelBuffer());
}

TEST_F(ZVSphericalPlayerViewFrameLoopTest, StabilizationDataIsRoutedByMode) {
  auto provider = std::make_shared<MovieProvider>(2, 3, movies().front, movies().back);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  ASSERT_EQ(view->status(), View::Ready);
  std::vector<float> values(ZVERSStabilizationParser::kValuesPerFrame * 100, 0.0f);
  const auto ers = ZVERSStabilizationParser::initWithData(
      platform::ByteView(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(float)));
  const float h = std::sqrt(0.5f);
  const auto older = ZVOldSphericalStabilizationParser::initWithStabilizationArray(
      {ZVSphericalTimestampedQuaternion::initWithTimestamp(0, {0, 0, h, h})});
  const View::Matrix turned = ZVSphericalUtilities::rotationMatrixFromQuaternion({0, 0, h, h});
  // Guards the table below: if the turned matrix were close to identity, the rows that expect no
  // turn would prove nothing.
  ASSERT_FALSE(frameloop::nearly(turned, ZVPlayerMatrices::identity()));
  // The frame fields say what must travel with the frame, and are checked both ways. A stored
  // field is checked only when true, because a value kept aside on the view may be left over from
  // an earlier row.
  struct Case {
    uint64_t mode;
    bool olderParser;
    bool frameMatrixTurned, frameHasERS, storedMatrixTurned, storedERS;
  };
  // With the older parser, mode 0 stores both the matrix and the index, mode 2 sends the index
  // with the frame and stores the matrix, and modes 1 and 7 do the reverse. Without it no turned
  // matrix is expected, and mode 2 alone sends the index.
  const Case cases[] = {
      {0, true, false, false, true, true},   {2, true, false, true, true, false},
      {1, true, true, false, false, true},   {7, true, true, false, false, true},
      {0, false, false, false, false, true}, {2, false, false, true, false, false},
      {1, false, false, false, false, true},
  };
  int frame = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.olderParser ? " with" : " without") << " older parser");
    provider->setStabilizationParser(ers);
    provider->setOldStabilizationParser(c.olderParser ? older : nullptr);
    view->setCurrentStabilizationMode(c.mode);
    // What is stored aside stays from the case before unless the routing writes it: start clean.
    seekPair(Time::make(frame++, 25));
    view->processFrameAtTimeInterval(now());
    ASSERT_TRUE(view->hasNewPixelBuffer());
    EXPECT_EQ(frameloop::nearly(view->getCurrentFrameStabilizationMatrix(), turned), c.frameMatrixTurned);
    EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex().has_value(), c.frameHasERS);
    if (c.storedMatrixTurned) EXPECT_TRUE(frameloop::nearly(view->currentStabilizationMatrix(), turned));
    // frame was already increased by the seek, so frame - 1 is the frame just shown: the first row
    // seeks to 1/25 s and expects index 1.
    if (c.storedERS) EXPECT_EQ(view->currentERSStabilizationArrayIndex(), frame - 1);
    view->getCurrentFrameData();
  }
}

TEST_F(ZVSphericalPlayerViewFrameLoopTest, APhotoClockStopsAtTheEndOfItsTrackAndTellsOnce) {
  const auto path = std::filesystem::path(testing::TempDir()) / "photo-director-track.dat";
  MotionMap::Segments segments;
  for (int i = 0; i <= 2; ++i) {
    // Sixteen values of an identity matrix followed by the field of view, here 60, 70 and 80 at 0,
    // 1 and 2 s.
    std::vector<double> motion{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 60.0 + 10 * i};
    segments.push_back(MotionSegment::initWithMotionArray(motion, Time::make(i, 1)));
  }
  const auto map = MotionMap::initWithMotionSegmentsStabilizationArray(segments, std::nullopt, 3, false, "track");
  ASSERT_TRUE(map->saveToFile(path));
  view = View::initWithSphericalAssetProvider(
      ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4), path), delegate);
  ASSERT_EQ(view->status(), View::Ready);
  ASSERT_TRUE(view->framoraMotionMap());
  const Time end = view->framoraMotionMap()->timeRange().duration;
  ASSERT_GT(end, Time::zero());
  EXPECT_FLOAT_EQ(view->framoraFov(), 60) << "the still opens on the track's first view";
  view->play();
  // Stops a quarter second short of the end; the next move goes a quarter second past it. The test
  // drives the display link callback by hand after each move.
  advance(end.seconds() - 0.25);
  view->displayLinkCallback(now());
  EXPECT_EQ(delegate->ends.load(), 0);
  advance(0.5);
  view->displayLinkCallback(now());
  EXPECT_FLOAT_EQ(view->rate(), 0);
  EXPECT_EQ(delegate->ratesSeen(), (std::vector<float>{1, 0}));
  EXPECT_EQ(delegate->ends.load(), 1);
  view->displayLinkCallback(now());
  EXPECT_EQ(delegate->ends.load(), 1);
  EXPECT_EQ(view->currentTime(), end) << "the photo clock reads no further than the track";
  std::filesystem::remove(path);
}

TEST_F(ZVSphericalPlayerViewFrameLoopTest, MotionBlurredKeyframesOfAPortraitViewAreTurnedLikeTheSingleView) {
  makePair();
  const auto keyframing = KeyframingPlayer::initWithStartTime(Time::zero(), Time::make(3, 1), Time::make(1, 1), 0,
                                                              KeyframingAspectRatio{3, true});
  view->setKeyframingPlayer(keyframing);
  view->setKeyframeModeEnabled(true);
  view->setKeyframingAspectRatioValue(KeyframingAspectRatio{3, true});
  view->setMotionBlurQuality(1);
  const auto key = keyframing->keyframeAnimationPositionForTime(Time::make(1, 1));
  ASSERT_TRUE(key);
  // The expected matrix is the keyframe's rotation with the portrait turn applied once; a missing
  // or a doubled turn would fail the comparisons that follow.
  const View::Matrix main = ZVPlayerMatrices::portraitTurn(ZVPlayerMatrices::fromGLK(key->cameraRotation()));
  // The single view, reoriented to the keyframe.
  view->keyframeRenderAtTime(Time::make(1, 1), true);
  ASSERT_TRUE(view->rendererPunch());
  EXPECT_TRUE(frameloop::nearly(view->rendererPunch()->punchData().cameraRotations[0], main));
  // Every motion sample is turned once, the same way.
  key->setMotionBlurShutterAngle(180);
  view->motionBlurKeyframeRenderAtTime(Time::make(1, 1), *key, true);
  const auto& data = view->rendererPunch()->punchData();
  // The camera holds still around this keyframe, so each of the 21 samples across the shutter must
  // equal main, not just the middle one.
  ASSERT_EQ(data.sampleCount, 21);
  for (int i = 0; i < data.sampleCount; ++i) EXPECT_TRUE(frameloop::nearly(data.cameraRotations[i], main)) << i;
  // A portrait view over a player not set upright turns the samples itself.
  keyframing->setKeyframingAspectRatio(KeyframingAspectRatio{3, false});
  // Now the player's ratio is not portrait while the view's still is, so the turn cannot come from
  // the keyframing side; the result must be the same.
  view->motionBlurKeyframeRenderAtTime(Time::make(1, 1), *key, true);
  for (int i = 0; i < data.sampleCount; ++i) EXPECT_TRUE(frameloop::nearly(data.cameraRotations[i], main)) << i;
}
