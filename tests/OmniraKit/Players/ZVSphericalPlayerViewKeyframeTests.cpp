// Keyframe mode and keyframe edits of the spherical player view over a still (whose keyframing
// player needs no media player), and the failures of a movie without one and of a director track.
#include <gtest/gtest.h>

#include <numbers>

#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "SphericalPlayerViewTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using namespace sphericalplayertest;
using platform::Rect;
using platform::media::Time;
using View = ZVSphericalPlayerView;

// Each test opens the view it needs, mostly over a photo with a layer of 1600 by 900. Tearing down
// copes with a test that opened none.
class ZVSphericalPlayerViewKeyframeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
  }
  void openPhoto(platform::Size size = {2880, 1440}) {
    view = View::initWithSphericalAssetProvider(std::make_shared<SizedPhotoProvider>(size), delegate);
    view->layer()->setFrame({0, 0, 1600, 900});
  }
  // Asks the renderer whether it draws at the size of the screen, which holds in plain viewing and
  // not in keyframe mode.
  bool fullScreen() const { return view->renderer()->stateManager()->optionsState()->useScreenSize(); }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<View> view;
};

// Compares side by side, so a failure names the value that is off.
void expectRect(const Rect& a, const Rect& b) {
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
  EXPECT_DOUBLE_EQ(a.size.width, b.size.width);
  EXPECT_DOUBLE_EQ(a.size.height, b.size.height);
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, APortraitRatioTurnsTheLayerAndFitsItsShape) {
  openPhoto();
  ASSERT_TRUE(view->canMakeKeyframePlayer());
  platform::ErrorPtr error;
  // The view takes an index into its ratios. Index 1 gives the ratio {3, true}, a portrait one,
  // and index 4 further down gives {1, false}.
  view->enableKeyframeModeWithKeyframeModeAspectRatio(true, 1, &error);
  EXPECT_FALSE(error);
  ASSERT_TRUE(view->isKeyframeModeEnabled());
  ASSERT_TRUE(view->keyframingPlayer());
  EXPECT_EQ(view->keyframingAspectRatio(), (KeyframingAspectRatio{3, true}));
  EXPECT_EQ(view->keyframingPlayer()->keyframingAspectRatio(), (KeyframingAspectRatio{3, true}));
  const auto& surface = view->metalLayer()->CAMetalLayer();
  // A portrait ratio turns the layer by a quarter. The frame is then compared with the view's own
  // fitting function, given the same total frame and ratio.
  EXPECT_DOUBLE_EQ(surface->rotation(), -std::numbers::pi / 2);
  expectRect(surface->frame(), View::displayFrameSizeFromTotalFrame({0, 0, 1600, 900}, 3, true));
  EXPECT_FALSE(fullScreen());
  EXPECT_TRUE(view->camera()->keyframeMode());
  // Entering without a saved state raises the first punch and leaves its reset flag down; entering
  // with a state raises that flag, as the next test shows.
  EXPECT_TRUE(view->keyframingFirstPunch());
  EXPECT_FALSE(view->doesKeyframingFirstPunchReset());
  EXPECT_TRUE(view->keyframeUpdate());

  // A new ratio reshapes at once and reaches the keyframing player.
  view->setKeyframeModeAspectRatio(4);
  EXPECT_EQ(view->keyframingPlayer()->keyframingAspectRatio(), (KeyframingAspectRatio{1, false}));
  EXPECT_DOUBLE_EQ(surface->rotation(), 0);
  expectRect(surface->frame(), View::displayFrameSizeFromTotalFrame({0, 0, 1600, 900}, 1, false));

  // Leaving takes back the player, the camera's mode and the fitted frame, but the ratio index 4
  // stays for the next time.
  view->enableKeyframeMode(false, &error);
  EXPECT_FALSE(view->isKeyframeModeEnabled());
  EXPECT_FALSE(view->keyframingPlayer());
  EXPECT_FALSE(view->camera()->keyframeMode());
  EXPECT_TRUE(fullScreen());
  EXPECT_EQ(surface->frame().size.width, 1600);  // plain viewing again
  EXPECT_EQ(view->currentKeyframeModeAspectRatio(), 4u);
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, TheRatioSavedInTheStateWinsOverTheOneAskedFor) {
  openPhoto();
  // Index 4 goes into the saved state, so that it differs from the index 0 asked for on the way
  // back in.
  view->enableKeyframeModeWithKeyframeModeAspectRatio(true, 4, nullptr);
  const auto state = view->getCurrentKeyframingStateData();
  ASSERT_TRUE(state);
  // Out of keyframe mode there is no player to ask: no state comes back, and the two questions
  // after it answer as for an untouched state.
  view->enableKeyframeMode(false, nullptr);
  EXPECT_FALSE(view->getCurrentKeyframingStateData());
  EXPECT_TRUE(view->isKeyframingStateInitial());
  EXPECT_FALSE(view->hasKeyframingStateChangedSinceLastStatePull());

  platform::ErrorPtr error;
  // The ratio is asked for as 0, but the state holds 4. The state decides, and both the index and
  // the ratio derived from it follow.
  view->enableKeyframeModeWithState(true, *state, 0, view->currentZVMFStabilizationState(), &error);
  EXPECT_FALSE(error);
  EXPECT_TRUE(view->isKeyframeModeEnabled());
  EXPECT_EQ(view->currentKeyframeModeAspectRatio(), 4u);
  EXPECT_EQ(view->keyframingAspectRatio(), (KeyframingAspectRatio{1, false}));
  EXPECT_TRUE(view->doesKeyframingFirstPunchReset());
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, ASecondSwitchToTheModeInForceDoesNothing) {
  openPhoto();
  view->enableKeyframeMode(true, nullptr);
  const auto player = view->keyframingPlayer();
  ASSERT_TRUE(player);
  // Entering the mode raises this flag. It is lowered here so that a second run through the
  // entering steps would be seen.
  view->setKeyframeUpdate(false);
  platform::ErrorPtr error;
  // The empty answer is no failure: no error is set, and the player in force is kept rather than
  // rebuilt.
  EXPECT_FALSE(view->enableKeyframeModeWithState(true, std::nullopt, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(view->keyframingPlayer(), player);
  EXPECT_FALSE(view->keyframeUpdate());
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, AFailedSwitchOnStillRunsTheCommonEnd) {
  struct Case {
    const char* what;
    std::shared_ptr<ZVSphericalAssetProviderProtocol> provider;
  };
  // A movie whose set-up completed but which has no media player, and a still with a director track.
  auto movie = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  // No track file exists at this path, and the case does not need one: the view already refuses a
  // keyframing player.
  auto director = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4),
                                                                 std::filesystem::path("/nonexistent/track.stimm"));
  for (const Case& c : {Case{"movie", movie}, Case{"director track", director}}) {
    SCOPED_TRACE(c.what);
    view = View::initWithSphericalAssetProvider(c.provider, delegate);
    movie->complete();
    view->layer()->setFrame({0, 0, 1600, 900});
    EXPECT_FALSE(view->canMakeKeyframePlayer());
    platform::ErrorPtr error;
    // Asks for ratio 2 and stabilization state 4. The ratio differs from the default, so the check
    // below can tell that it was stored although the switch failed.
    EXPECT_FALSE(view->enableKeyframeModeWithState(true, std::nullopt, 2, 4, &error));
    ASSERT_TRUE(error);
    // The view uses this one code for several failures, so the description is checked too.
    EXPECT_TRUE(error->is("ZVSphericalPlayerView", 753));
    EXPECT_EQ(error->localizedDescription(), "No player or camera.");
    EXPECT_FALSE(view->isKeyframeModeEnabled());
    EXPECT_FALSE(view->keyframingPlayer());
    EXPECT_EQ(view->currentKeyframeModeAspectRatio(), 2u);  // the ratio asked for stays
    EXPECT_FALSE(view->keyframingFirstPunch());
    EXPECT_FALSE(view->keyframeUpdate());
    // A director track keeps its own output; anything else is full screen again.
    EXPECT_EQ(fullScreen(), c.provider == movie);
    // The next round replaces the view, and tearing down cleans only the last one.
    view->clean();
  }
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, UpdatingTheStateOutsideKeyframeModeIsAnError) {
  openPhoto();
  platform::ErrorPtr error;
  // The bytes are no valid state, but the view does not get that far: the error is about the mode,
  // not about the data.
  EXPECT_FALSE(view->updateKeyframeModeState({1, 2, 3}, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is("ZVSphericalPlayerView", 753));
  EXPECT_EQ(error->localizedDescription(), "Can't update state when not in keyframing mode.");
  EXPECT_FALSE(view->updateKeyframeModeState({1, 2, 3}, nullptr));  // no pointer, no crash

  view->enableKeyframeModeWithKeyframeModeAspectRatio(true, 5, nullptr);
  const auto state = view->getCurrentKeyframingStateData();
  ASSERT_TRUE(state);
  const auto old = view->keyframingPlayer();
  // The error from the first half is dropped, or the check for success would find it still set.
  error.reset();
  view->updateKeyframeModeState(*state, &error);
  EXPECT_FALSE(error);
  // A good state is taken by building a new keyframing player, not by changing the old one.
  // Anything holding the old player has to fetch it again; the mode and ratio 5 stay.
  EXPECT_NE(view->keyframingPlayer(), old);
  EXPECT_TRUE(view->isKeyframeModeEnabled());
  EXPECT_EQ(view->currentKeyframeModeAspectRatio(), 5u);

  // State the engine refuses leaves keyframe mode off.
  view->updateKeyframeModeState({1, 2, 3}, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "Failed to create keyframing player.");
  // The failed build does not bring the earlier player back: a caller that passes bad state has
  // left keyframe mode.
  EXPECT_FALSE(view->isKeyframeModeEnabled());
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, MotionBlurDropsTheLevelAndGivesTheClientsBack) {
  openPhoto();
  // The client's level lies below the default, so that restoring either tells them apart.
  ASSERT_EQ(view->defaultPlaybackQualityLevel(), 3u);
  view->setQualityLevel(2);
  view->enableKeyframeMode(true, nullptr);
  ASSERT_EQ(view->currentRenderingQualityLevel(), 2u);

  // From here there are two levels to keep apart: the one rendered, which drops to 1, and the one
  // the client chose, which stays 2.
  view->motionBlurPlaybackCheckForMotionBlurOn(true);
  EXPECT_TRUE(view->isMotionBlurActive());
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
  EXPECT_EQ(view->currentQualityLevelSelected(), 2u);
  // A stabilization change renders at the level in force, not the client's.
  view->setStabilizationMode(0);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
  // So does a new choice of the client's, which is kept for later.
  view->setQualityLevel(3);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
  EXPECT_EQ(view->currentQualityLevelSelected(), 3u);
  // Back to 2, below the default of 3, so the next check can tell the client's level from the
  // default.
  view->setQualityLevel(2);

  view->motionBlurPlaybackCheckForMotionBlurOn(false);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);

  // Quality 0 renders no blur: the client's level while blur plays.
  view->motionBlurPlaybackCheckForMotionBlurOn(true);
  // Takes effect while blur is playing: the level goes from 1 back to the client's 2 without blur
  // being switched off first.
  view->setMotionBlurPlaybackQuality(0);
  EXPECT_EQ(view->currentMotionBlurPlaybackQuality(), 0u);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);

  // Outside keyframe mode the quality is only stored.
  view->enableKeyframeMode(false, nullptr);
  view->setMotionBlurPlaybackQuality(2);
  EXPECT_EQ(view->currentMotionBlurPlaybackQuality(), 2u);
  // Blur was switched on before the mode was left and nobody switched it off. Leaving has to end
  // it, and the new quality must not start it again.
  EXPECT_FALSE(view->isMotionBlurActive());
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, ALowLevelStaysWhenBlurStarts) {
  openPhoto();
  // 1 is the level blur drops to, so starting blur has nothing to lower.
  view->setQualityLevel(1);
  view->enableKeyframeMode(true, nullptr);
  view->motionBlurPlaybackCheckForMotionBlurOn(true);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
  view->motionBlurPlaybackCheckForMotionBlurOn(false);
  // The client chose 1: the default does not replace it.
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, TheKeyframingPlayerTakesTheStabilizationState) {
  openPhoto();
  // Both the ratio index and the stabilization state are 0 here, and the state has to reach the
  // player as it is made.
  view->enableKeyframeModeWithKeyframeModeAspectRatio(true, 0, 0, nullptr);
  ASSERT_TRUE(view->keyframingPlayer());
  EXPECT_EQ(view->keyframingPlayer()->stabilizationState(), 0u);
  EXPECT_EQ(view->currentZVMFStabilizationState(), 0u);
  // Without telemetry the mode follows the state.
  EXPECT_EQ(view->currentStabilizationMode(), 0u);
  // A later change reaches the player already there; the mode need not be entered again.
  view->setZVMFStabilizationState(4);
  EXPECT_EQ(view->keyframingPlayer()->stabilizationState(), 4u);
}

// ---- Edits ----

TEST_F(ZVSphericalPlayerViewKeyframeTest, EditsWithoutAKeyframingPlayerAnswerNoPlayer) {
  openPhoto();
  const auto keyframe = CocoaKeyframe::initWithKeyframeKey(1, 0, 0, Time::zero(), 0, false, 0);
  const auto moment = CocoaMoment::initWithMomentKey(1, 0, 0, Time::zero(), Time::zero(), Time::make(1, 1));
  // These edits answer with a result object. Without a player each must still return one that
  // carries the error, since an empty answer would tell the client nothing.
  const std::vector<View::ModificationResult> results = {
      view->addKeyframeAtPresentationTime(Time::zero()),
      view->addMomentForTimeRange({Time::zero(), Time::make(1, 1)}),
      view->updateMoment(moment, Time::make(2, 1)),
      view->deleteKeyframe(keyframe),
      view->deleteMoment(moment),
      view->updateAllKeyframeTransitionsToMotionBlurEnabled(true),
  };
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->error());
    EXPECT_TRUE(result->error()->is("ZVSphericalPlayerView", 753));
    EXPECT_EQ(result->error()->localizedDescription(), "No player.");
  }
  // The remaining edits have no way to carry an error and simply answer false.
  EXPECT_FALSE(view->updateKeyframe(keyframe));
  EXPECT_FALSE(view->updateEasingForKeyframe(keyframe, 1));
  EXPECT_FALSE(view->updateEasingForAllKeyframeTransitionsToEasing(1));
  EXPECT_FALSE(view->updateMotionBlurForKeyframe(keyframe, true, 180));
  EXPECT_FALSE(view->updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(180));
  EXPECT_EQ(view->numberOfKeyframes(), 0u);
  // None of the refused edits may raise the flag, or the next tick would turn the camera for
  // nothing. This is checked before clearAll(), which raises it even without a player.
  EXPECT_FALSE(view->keyframeUpdate());
  // Clearing still asks the next tick to turn the camera.
  view->clearAll();
  EXPECT_TRUE(view->keyframeUpdate());
}

TEST_F(ZVSphericalPlayerViewKeyframeTest, OnlyAnAcceptedDeleteFlagsTheCamera) {
  openPhoto();
  view->enableKeyframeMode(true, nullptr);
  // Entering the mode raised the flag. Lowering it lets the checks below see what each edit does
  // by itself.
  view->setKeyframeUpdate(false);
  const auto added = view->addKeyframeAtPresentationTime(Time::zero());
  ASSERT_TRUE(added);
  ASSERT_FALSE(added->error());
  EXPECT_EQ(view->numberOfKeyframes(), 1u);
  EXPECT_FALSE(view->keyframeUpdate());  // adding captures the view; nothing to turn to

  // A keyframe the engine never had is refused.
  const auto refused = view->deleteKeyframe(CocoaKeyframe::initWithKeyframeKey(999, 0, 0, Time::zero(), 0, false, 0));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->error());
  EXPECT_FALSE(view->keyframeUpdate());
  EXPECT_FALSE(view->deleteKeyframe(nullptr));
  EXPECT_FALSE(view->keyframeUpdate());

  view->clearAll();
  // Unlike the earlier test there is a player here, so clearing has to empty its keyframes as well
  // as raise the flag.
  EXPECT_EQ(view->numberOfKeyframes(), 0u);
  EXPECT_TRUE(view->keyframeUpdate());

  view->setKeyframeUpdate(false);
  // No keyframe is left at 3 s after the clearing, yet the flag goes up: the view does not look
  // for one.
  view->updatedKeyframeAtTime(Time::make(3, 1));
  EXPECT_TRUE(view->keyframeUpdate());
  // A tap has a flag of its own, separate from the one for an update.
  view->tappedKeyframeAtTime(Time::make(3, 1));
  EXPECT_TRUE(view->keyframeTap());
}

}  // namespace
