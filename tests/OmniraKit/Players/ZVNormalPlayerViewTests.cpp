// The flat player view over real media: a small movie of the fixtures and a still, the CPU device
// and its renderer. Time runs on the manual clock; the display link's ticks are called directly
// where a test needs them, and waits only cover the decoder's and the GPU queue's own threads.
#include "OmniraKit/Players/ZVNormalPlayerView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "support/MovieFixtures.h"

namespace {

using platform::Rect;
using platform::media::Time;

// Rates are kept under a lock and ends are counted atomically, so those two calls may come from
// another thread. The statuses and onStatus have no such guard and rely on status changes arriving
// on the test's thread.
class RecordingDelegate : public ZVNormalPlayerViewDelegate {
 public:
  void statusChanged(int64_t status) override {
    statuses.push_back(status);
    if (onStatus) onStatus(status);
  }
  void rateChanged(float rate) override {
    std::lock_guard lock(mutex);
    rates.push_back(rate);
  }
  void playerItemDidReachEnd() override { ++ends; }

  std::vector<int64_t> statuses;
  // Runs inside the status call, so a test can look at the view's state at that very moment.
  std::function<void(int64_t)> onStatus;
  std::mutex mutex;
  std::vector<float> rates;
  std::atomic<int> ends{0};
};

class ZVNormalPlayerViewTest : public ::testing::Test {
 protected:
  // After a skip the test body does not run but TearDown does, so view, clock and delegate may
  // still be null there.
  void SetUp() override {
    if (!movies().available) GTEST_SKIP() << "ffmpeg could not make the movies";
    clock = platform::ManualClock::install();
    delegate = std::make_shared<RecordingDelegate>();
  }
  // The view is cleaned and released first, then work it left on the main queue runs, and only
  // then does the manual clock go.
  void TearDown() override {
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  static const testsupport::MovieFixtures& movies() { return testsupport::MovieFixtures::get(); }
  static std::shared_ptr<ZVNormalVideoAssetProvider> movie(const std::filesystem::path& path) {
    return ZVNormalVideoAssetProvider::initWithURL(platform::URL::fileURL(path));
  }
  // The status is Ready as soon as the view is made, with no wait. The assertion ends only this
  // helper, not the test that calls it.
  void makeMovieView() {
    view = ZVNormalPlayerView::initWithNormalAssetProvider(movie(movies().shortVideo), delegate);
    ASSERT_EQ(view->status(), ZVNormalPlayerView::Ready);
  }
  void advance(double seconds) { clock->advance(platform::secondsToDuration(seconds)); }
  // One display-link tick at the clock's time, then the GPU's work on it.
  void tick() { view->displayLinkCallback({clock->now(), std::chrono::milliseconds(16)}); }
  // Keeps running the main queue until the predicate holds, so a predicate that ticks also drives
  // the rendering.
  bool waitFor(const std::function<bool()>& predicate) { return platform::DispatchQueue::runMainUntil(predicate); }
  // The renderer stitches a new frame on one tick and shows it on a later one.
  bool presentedAfterATick() {
    tick();
    return view->metalLayer()->CAMetalLayer()->presentedFrameCount() >= 1;
  }
  bool seekSettled() {
    return waitFor([&] { return !view->isSeeking(); });
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<ZVNormalPlayerView> view;
};

TEST_F(ZVNormalPlayerViewTest, APhotoIsReadyDuringItsSetUpBeforeTheRendererExists) {
  // The view is made without media so that the delegate and its callback are in place before the
  // provider brings the first status.
  view = ZVNormalPlayerView::initWithCoder();
  view->setPlayerDelegate(delegate);
  EXPECT_EQ(view->status(), ZVNormalPlayerView::NotReady);
  // Starts as true, so the check below also fails if the callback is never called.
  bool rendererAtReady = true;
  delegate->onStatus = [&](int64_t) { rendererAtReady = view->renderer() != nullptr; };
  auto image = platform::image::BitmapImage::make(40, 30, 4);
  view->changeAssetProvider(ZVNormalPhotoAssetProvider::initWithCGImage(image));
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{ZVNormalPlayerView::Ready});
  EXPECT_FALSE(rendererAtReady);
  EXPECT_TRUE(view->renderer());
  EXPECT_TRUE(view->singleFrame());
  // The still is handed over once, at time zero.
  tick();
  EXPECT_EQ(view->sampleTime(), Time::zero());
  EXPECT_TRUE(waitFor([&] { return presentedAfterATick(); }));
  EXPECT_EQ(view->metalLayer()->CAMetalLayer()->latestFrame().width, 40u);
  // The one pixel buffer has been used up, and a later tick must not offer the still again.
  EXPECT_FALSE(view->hasNewPixelBuffer());
  tick();
  EXPECT_FALSE(view->hasNewPixelBuffer());
}

TEST_F(ZVNormalPlayerViewTest, AMovieIsReadyWhenItsPlayerIsAndTheSameStatusIsToldOnce) {
  view = ZVNormalPlayerView::initWithCoder();
  view->setPlayerDelegate(delegate);
  // Starts as false, so a callback that never comes fails the test.
  bool playerAtReady = false;
  delegate->onStatus = [&](int64_t) { playerAtReady = view->masterPlayer() != nullptr; };
  view->changeAssetProvider(movie(movies().shortVideo));
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{ZVNormalPlayerView::Ready});
  EXPECT_TRUE(playerAtReady);
  // Reporting the status already in force must not reach the delegate a second time.
  view->updateStatus(ZVNormalPlayerView::Ready);
  EXPECT_EQ(delegate->statuses.size(), 1u);
  EXPECT_EQ(view->duration(), Time::make(2, 1));
}

TEST_F(ZVNormalPlayerViewTest, AnItemThatFailsGivesStatus2) {
  // The provider is set up on a good copy of the movie, which then goes bad before it is played.
  const auto path = std::filesystem::path(testing::TempDir()) / "flat-player-failing.mp4";
  std::filesystem::copy_file(movies().shortVideo, path, std::filesystem::copy_options::overwrite_existing);
  const auto provider = movie(path);
  // Setting up here, while the file is still good, lets the provider succeed. The failure then
  // comes from the player item, which is a different path from a set-up error.
  provider->setupAssets([](const platform::ErrorPtr& error) { ASSERT_EQ(error, nullptr); });
  std::ofstream(path, std::ios::trunc) << "no movie";
  view = ZVNormalPlayerView::initWithNormalAssetProvider(provider, delegate);
  EXPECT_EQ(view->status(), ZVNormalPlayerView::Failed);
  EXPECT_EQ(delegate->statuses.back(), ZVNormalPlayerView::Failed);
  std::filesystem::remove(path);
}

TEST_F(ZVNormalPlayerViewTest, ASetUpErrorGivesStatus2AndNoPlayer) {
  view = ZVNormalPlayerView::initWithNormalAssetProvider(movie(movies().noVideo), delegate);
  // The failure is the only status: no Ready comes before it, and neither player, renderer nor
  // display link is made.
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{ZVNormalPlayerView::Failed});
  EXPECT_TRUE(view->error());
  EXPECT_FALSE(view->masterPlayer());
  EXPECT_FALSE(view->renderer());
  EXPECT_FALSE(view->macDisplayLink());
}

TEST_F(ZVNormalPlayerViewTest, AnItemReadyBeforeItsOutputGetsTheDisplayLinkAndShowsFrames) {
  makeMovieView();
  ASSERT_TRUE(view->videoOutput());
  // Exactly one output, since a second would be one the view does not read from.
  EXPECT_EQ(view->masterPlayer()->currentItem()->outputs().size(), 1u);
  ASSERT_TRUE(view->macDisplayLink());
  EXPECT_TRUE(view->macDisplayLink()->isRunning());
  tick();
  EXPECT_TRUE(view->outputsWorking());
  EXPECT_EQ(view->sampleTime(), Time::zero());
  EXPECT_TRUE(waitFor([&] { return presentedAfterATick(); }));
  const auto frame = view->metalLayer()->CAMetalLayer()->latestFrame();
  EXPECT_EQ(frame.width, 64u);
  EXPECT_EQ(frame.height, 48u);
  EXPECT_TRUE(view->metalLayer()->drawnFirstFrame());
}

TEST_F(ZVNormalPlayerViewTest, ASilentOutputIsReplacedAfter30TicksAndCountingStopsOnceOneDelivers) {
  makeMovieView();
  const auto first = view->videoOutput();
  // Taken off the item behind the view's back, the output stays the view's own but has no frames
  // to give.
  view->masterPlayer()->currentItem()->removeOutput(first);  // it will never deliver
  // 29 ticks, one short of the limit: the counter stands at 29 and the output is still the old
  // one. The next tick replaces it and sets the counter to 0.
  for (int i = 1; i < ZVNormalPlayerView::kOutputRecoveryTicks; ++i) tick();
  EXPECT_EQ(view->failedCounter(), ZVNormalPlayerView::kOutputRecoveryTicks - 1);
  EXPECT_EQ(view->videoOutput(), first);
  tick();
  EXPECT_EQ(view->failedCounter(), 0);
  ASSERT_NE(view->videoOutput(), first);
  // The item must hold the new output alone.
  EXPECT_EQ(view->masterPlayer()->currentItem()->outputs(),
            std::vector<std::shared_ptr<platform::media::PlayerItemVideoOutput>>{view->videoOutput()});
  tick();
  EXPECT_TRUE(view->outputsWorking());
  // 40 is more than the limit and not a multiple of it: if repeated frames were counted, the
  // counter would end at 10 and not at 0.
  for (int i = 0; i < 40; ++i) tick();  // the same frame again and again: nothing new, nothing counted
  EXPECT_EQ(view->failedCounter(), 0);
}

TEST_F(ZVNormalPlayerViewTest, ThreeSeeksBeforeTheFirstCompletesMakeTwoPlayerSeeks) {
  makeMovieView();
  // This seek goes to the player at once. The next two only move the chase time, so when it
  // completes one more seek goes straight to 3/2, and the time 1 is never sought.
  view->seekToTime(Time::make(1, 2));
  view->seekToTime(Time::make(1, 1));
  view->seekToTime(Time::make(3, 2));
  EXPECT_TRUE(view->isSeeking());
  EXPECT_EQ(view->chaseTime(), Time::make(3, 2));
  ASSERT_TRUE(seekSettled());
  EXPECT_EQ(view->masterPlayer()->seekCount(), 2u);
  EXPECT_EQ(view->currentTime(), Time::make(3, 2));
  // The time already reached and chased ends the seek at once, without a player seek.
  view->seekToTime(Time::make(3, 2));
  EXPECT_FALSE(view->isSeeking());
  EXPECT_EQ(view->masterPlayer()->seekCount(), 2u);
}

TEST_F(ZVNormalPlayerViewTest, PlayDuringASeekStartsAtItsEndAndAPauseInBetweenCancels) {
  makeMovieView();
  view->seekToTime(Time::make(1, 2));
  // The wish to play is kept while the seek runs: isPlaying is already true but the rate stays 0
  // until the seek completes.
  view->play();
  EXPECT_TRUE(view->isPlaying());
  EXPECT_FLOAT_EQ(view->rate(), 0);
  ASSERT_TRUE(seekSettled());
  EXPECT_FLOAT_EQ(view->rate(), 1);
  EXPECT_EQ(view->currentTime(), Time::make(1, 2));
  // Playing already: play does not restart it.
  view->play();
  // Playing, whether after a seek or while already running, adds no player seek of its own.
  EXPECT_EQ(view->masterPlayer()->seekCount(), 1u);

  view->seekToTime(Time::make(1, 4));
  view->play();
  // The pause withdraws the pending start, so the end of the seek must leave the rate at 0.
  view->pause();
  ASSERT_TRUE(seekSettled());
  EXPECT_FALSE(view->isPlaying());
  EXPECT_FLOAT_EQ(view->rate(), 0);
  // Pause when not playing does nothing.
  const auto seeks = view->masterPlayer()->seekCount();
  view->pause();
  EXPECT_EQ(view->masterPlayer()->seekCount(), seeks);
}

TEST_F(ZVNormalPlayerViewTest, TheTrimTriggerPausesSeeksBackAndReportsTheEnd) {
  makeMovieView();
  view->trimTimeUpdated(Time::make(3, 10), true);  // the start handle does nothing
  EXPECT_FALSE(view->trimEndTimer());
  view->trimTimeUpdated(Time::make(3, 10), false);
  // Only one trigger is kept. At 0.4 s the first one, at 0.3 s, would already have fired, so no
  // end by then shows that it is gone.
  view->updateEndTimeTriggerWithTime(Time::make(6, 10));  // replaces the first
  view->play();
  ASSERT_FLOAT_EQ(view->rate(), 1);
  advance(0.4);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->ends.load(), 0);
  // Playback is now at 0.65 s, past the trigger at 0.6 s, which is why the view has to seek back
  // to land exactly on the trim end.
  advance(0.25);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->ends.load(), 1);
  EXPECT_FALSE(view->isPlaying());
  ASSERT_TRUE(seekSettled());
  EXPECT_EQ(view->currentTime(), Time::make(6, 10));
  EXPECT_FLOAT_EQ(view->rate(), 0);
  view->trimTimesCleared();
  EXPECT_FALSE(view->trimEndTimer());
}

TEST_F(ZVNormalPlayerViewTest, OnlyTheStoredTimeObserverIsRemoved) {
  makeMovieView();
  std::atomic<int> calls{0};
  const auto observer =
      view->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr, [&](Time) { ++calls; });
  ASSERT_TRUE(observer);
  // While one observer is stored, a second request is refused with null.
  EXPECT_FALSE(view->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr, [](Time) {}));
  // A token the view did not hand out, or null, must leave the stored observer in place.
  view->removeTimeObserver(std::make_shared<int>(7));
  view->removeTimeObserver(nullptr);
  EXPECT_EQ(view->timeObserver(), observer);
  view->play();
  advance(0.1);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(calls.load(), 1);
  view->removeTimeObserver(observer);
  EXPECT_FALSE(view->timeObserver());
  // Three more intervals pass, and the count stays at 1 because the observer is gone.
  advance(0.3);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(ZVNormalPlayerViewTest, AChangedProviderKeepsOneRenderLayer) {
  makeMovieView();
  view->changeAssetProvider(movie(movies().shortVideo));
  view->changeAssetProvider(ZVNormalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(8, 8, 4)));
  // Each change of media, from movie to movie and from movie to still, must leave one render
  // layer, not stack a new one on the old.
  EXPECT_EQ(view->layer()->sublayers().size(), 1u);
  EXPECT_EQ(view->layer()->sublayers()[0], view->metalLayer()->CAMetalLayer());
  const auto provider = view->assetProvider();
  const auto statuses = delegate->statuses.size();
  // The provider is compared by identity; setting it up again would report another status.
  view->changeAssetProvider(provider);  // the same one: nothing
  EXPECT_EQ(delegate->statuses.size(), statuses);
}

TEST_F(ZVNormalPlayerViewTest, CleanThenReactivateBringsTheMediaBack) {
  makeMovieView();
  // Reactivating acts only after a clean; otherwise it would set the media up again and report a
  // second Ready.
  view->reactivate();  // without a clean: nothing
  EXPECT_EQ(delegate->statuses.size(), 1u);
  view->cleanUp();
  EXPECT_TRUE(view->cleanedUp());
  EXPECT_EQ(view->status(), ZVNormalPlayerView::NotReady);
  EXPECT_FALSE(view->masterPlayer());
  EXPECT_FALSE(view->macDisplayLink());
  view->reactivate();
  EXPECT_FALSE(view->cleanedUp());
  EXPECT_EQ(view->status(), ZVNormalPlayerView::Ready);
  // Just the two Ready reports: the return to NotReady during the clean changes the view's status
  // but is not told to the delegate.
  EXPECT_EQ(delegate->statuses, (std::vector<int64_t>{1, 1}));
  EXPECT_TRUE(view->masterPlayer());
}

TEST_F(ZVNormalPlayerViewTest, InactiveIsRefusedWhilePlaying) {
  makeMovieView();
  view->play();
  // The request is dropped and not remembered, so it has to be made again after the pause.
  view->updateActiveState(false);
  EXPECT_TRUE(view->macDisplayLink()->isRunning());
  view->pause();
  view->updateActiveState(false);
  EXPECT_FALSE(view->macDisplayLink()->isRunning());
  view->updateActiveState(true);
  EXPECT_TRUE(view->macDisplayLink()->isRunning());
}

TEST_F(ZVNormalPlayerViewTest, QualityAndProjectionChangesOnlyWhenTheyDiffer) {
  makeMovieView();
  EXPECT_EQ(view->currentWorkingTextureSize(), (platform::Size{64, 48}));
  const auto renderer = view->renderer();
  view->setQualityLevel(view->currentQualityLevelSelected());
  // The same renderer object shows that choosing the level already in force rebuilds nothing.
  EXPECT_EQ(view->renderer(), renderer);
  view->enableOutputProjection(0);
  EXPECT_EQ(view->currentOutputProjection(), 0u);
  EXPECT_EQ(view->highestQualityPlaybackAvailable(), view->defaultPlaybackQualityLevel());
  const auto empty = ZVNormalPlayerView::initWithCoder();
  // Without media there is no default level to go by, and the answer is 6.
  EXPECT_EQ(empty->highestQualityPlaybackAvailable(), 6u);
  // With no provider there is nothing to size a renderer from, so none is made.
  empty->resetRendererForQualityLevel(2);
  EXPECT_FALSE(empty->renderer());
}

TEST(ZVNormalPlayerViewFitting, DisplayFrames) {
  struct Case {
    Rect frame;
    uint64_t code;
    bool vertical;
    platform::Size media;
    Rect expected;
  } cases[] = {
      // Within 0.1 of the media's ratio: whole.
      {{0, 0, {160, 90}}, 0, false, {1920, 1080}, {0, 0, {160, 90}}},
      {{0, 0, {165, 90}}, 0, false, {1920, 1080}, {0, 0, {165, 90}}},
      // Wider: narrowed and centred horizontally.
      {{10, 0, {400, 90}}, 0, false, {1920, 1080}, {10 + 200 - 80, 0, {160, 90}}},
      // Taller: shortened and centred vertically.
      {{0, 20, {160, 200}}, 0, false, {1920, 1080}, {0, 20 + 100 - 45, {160, 90}}},
      // Vertical media fit its height-to-width ratio.
      {{0, 0, {200, 200}}, 0, true, {1920, 1080}, {100 - 56.25, 0, {112.5, 200}}},
      {{0, 0, {100, 400}}, 0, true, {1920, 1080}, {0, 200 - 88.88888888888889, {100, 177.77777777777777}}},
      // Codes 1 to 6 set the ratio whatever the media.
      {{0, 0, {200, 100}}, 1, false, {1920, 1080}, {50, 0, {100, 100}}},
      {{0, 0, {300, 100}}, 2, false, {10, 10}, {150 - 200.0 / 3, 0, {400.0 / 3, 100}}},
      {{0, 0, {100, 100}}, 5, false, {10, 10}, {0, 10, {100, 80}}},
      // No media size: the frame as it is.
      {{0, 0, {100, 50}}, 0, false, {0, 0}, {0, 0, {100, 50}}},
  };
  // The origin is checked along with the size, since the fitted frame must stay centred in a frame
  // that does not start at zero.
  for (const auto& c : cases) {
    const Rect r = ZVNormalPlayerView::displayFrameSizeFromTotalFrame(c.frame, c.code, c.vertical, c.media);
    SCOPED_TRACE(testing::Message() << "frame " << c.frame.size.width << "x" << c.frame.size.height << " code " << c.code);
    EXPECT_NEAR(r.x, c.expected.x, 1e-9);
    EXPECT_NEAR(r.y, c.expected.y, 1e-9);
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-9);
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-9);
  }
}

}  // namespace
