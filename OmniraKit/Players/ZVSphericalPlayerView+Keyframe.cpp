// Keyframe mode of the spherical player view: a keyframing player owns the clip's time and the
// camera's path, and the view shows a flat output of the chosen aspect ratio. While motion blur
// plays, the renderer runs at a lower level than the client asked for; the client's level is kept
// and comes back when blur stops.
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Keyframing/ZVKeyframeModeAspectRatio.h"
#include "OmniraKit/Players/ZVMotionBlurPlaybackQuality.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

namespace {

constexpr std::string_view kErrorDomain = "ZVSphericalPlayerView";
constexpr int64_t kKeyframeErrorCode = 753;

// Callers may pass null when they don't want the reason. Each failure reported here carries the
// same domain and code, so only the description tells them apart.
void report(platform::ErrorPtr* error, std::string_view description) {
  if (!error) return;
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  *error = platform::Error::make(std::string(kErrorDomain), kKeyframeErrorCode, platform::Value(std::move(info)));
}

}  // namespace

// ---- Aspect ratios ----

KeyframingAspectRatio ZVSphericalPlayerView::playerAspectRatioFromKeyframeModeAspectRatio(uint64_t ratio) {
  return ZVKeyframeModeAspectRatio::playerAspectRatioFromKeyframeModeAspectRatio(ratio);
}

uint64_t ZVSphericalPlayerView::keyframeModeAspectRatioFromPlayerAspectRatio(KeyframingAspectRatio pair) {
  return ZVKeyframeModeAspectRatio::keyframeModeAspectRatioFromPlayerAspectRatio(pair);
}

void ZVSphericalPlayerView::setKeyframeModeAspectRatio(uint64_t ratio) {
  // An unchanged ratio costs no resize. internalMethodForEnableKeyframeMode() stores the ratio
  // itself beforehand, so a new player with the same ratio stops here and the resize comes at the
  // end of that method.
  if (ratio == keyframeModeAspectRatio_) return;
  keyframeModeAspectRatio_ = ratio;
  setKeyframingAspectRatioValue(playerAspectRatioFromKeyframeModeAspectRatio(ratio));
  // The view's own value is set before the player's, and the resize comes last, once both agree.
  if (const auto keyframing = keyframingPlayer()) keyframing->setKeyframingAspectRatio(keyframingAspectRatio());
  keyframeModeResize();
}

void ZVSphericalPlayerView::keyframeModeResize() {
  // Layers of the headless model move at once: nothing animates the resize.
  if (keyframeModeEnabled_) updateMetalLayerForFrame(layer() ? layer()->frame() : platform::Rect{});
}

// ---- The switch ----

bool ZVSphericalPlayerView::canMakeKeyframePlayer() const {
  // A camera is needed in any case. A photo needs nothing more, but a video also needs a master
  // player with an item, since the new keyframing player takes its duration and position from
  // them.
  if (!tarvikCamera_) return false;
  if (!videoProvider()) return true;
  const auto player = masterPlayer();
  return player && player->currentItem();
}

std::shared_ptr<KeyframingPlayer> ZVSphericalPlayerView::makeKeyframingPlayer(
    const std::optional<platform::Bytes>& state, uint64_t zvmfState) const {
  // Picks one of four ways to build the player, by photo or video and by saved state or none. With
  // a saved state the ratio and stabilization held by the view aren't passed on: the caller reads
  // both back from the finished player.
  if (!videoProvider()) {
    return state ? KeyframingPlayer::initForPhotoWithStateData(*state)
                 : KeyframingPlayer::initForPhotoWithKeyframingAspectRatio(keyframingAspectRatio(), zvmfState);
  }
  const auto player = masterPlayer();
  const auto item = player ? player->currentItem() : nullptr;
  // The master player is loaded afresh here, so the item is tested again. Null makes the caller
  // report that creation failed.
  if (!item) return nullptr;
  if (state) return KeyframingPlayer::initWithStateData(*state, player->currentTime(), player->rate());
  // A new player spans the item from zero to its full duration and takes over the master player's
  // present time and rate, so the switch itself doesn't move the clip.
  return KeyframingPlayer::initWithStartTime(Time::zero(), item->duration(), player->currentTime(), player->rate(),
                                             keyframingAspectRatio(), zvmfState);
}

std::shared_ptr<CocoaKeyframingState> ZVSphericalPlayerView::internalMethodForEnableKeyframeMode(
    bool on, std::optional<platform::Bytes> state, uint64_t ratio, uint64_t zvmfState, platform::ErrorPtr* error) {
  // Serves entering, leaving and replacing the state while the mode is on. It stays null unless a
  // keyframing player was made, so leaving and failing both return null.
  std::shared_ptr<CocoaKeyframingState> initialState;
  const bool withState = state.has_value();
  if (on) {
    keyframeModeAspectRatio_ = ratio;
    setKeyframingAspectRatioValue(playerAspectRatioFromKeyframeModeAspectRatio(ratio));
    // A failure only clears the flag and reports. The code after the branches still runs, and sets
    // renderer, camera and layout as for the mode being off.
    if (!canMakeKeyframePlayer()) {
      keyframeModeEnabled_ = false;
      report(error, "No player or camera.");
    } else if (auto player = makeKeyframingPlayer(state, zvmfState); !player) {
      keyframeModeEnabled_ = false;
      report(error, "Failed to create keyframing player.");
    } else {
      // The player is stored first because the later steps find it through keyframingPlayer(), the
      // observer hand-over among them. The mode flag has to be on before the ratio is set, or
      // keyframeModeResize() would do nothing.
      keyframingPlayer_.store(player);
      player->setPlayerSourceDelegate(std::static_pointer_cast<PlayerSourceDelegate>(self()));
      keyframeModeEnabled_ = true;
      initialState = player->getAndClearInitialState();
      // A ratio saved in the state wins over the one asked for.
      setKeyframeModeAspectRatio(keyframeModeAspectRatioFromPlayerAspectRatio(player->keyframingAspectRatio()));
      setZVMFStabilizationState(player->stabilizationState());
      // For a player that doesn't use the stabilization state, the mode is derived from it: state
      // 4 gives mode 2, any other state gives 0.
      if (!doesCurrentPlayerUseZVMFStabilizationState())
        currentStabilizationMode_ = currentZVMFStabilizationState_ == 4 ? 2 : 0;
      keyframeModeTransitionTimeObserver(false);
      motionBlurPlaybackCheckForMotionBlurOn(player->isMotionBlurActiveHonoringTrimRange(false));
    }
  } else {
    // The hand-over comes before the player is dropped, because the observer has to be removed
    // from the player that serves it. With an observer the hand-over already clears the pointer,
    // and the store below covers the case without one.
    if (keyframingPlayer()) keyframeModeTransitionTimeObserver(true);
    keyframingPlayer_.store(nullptr);
    keyframeModeEnabled_ = false;
    // Lets the renderer return to the level in force without blur.
    motionBlurPlaybackCheckForMotionBlurOn(false);
  }

  // A director track keeps full screen off whatever the mode. Otherwise full screen is the
  // opposite of keyframe mode.
  if (const auto renderer = renderer_.load())
    renderer->updateFullScreen(hasDirectorTrack() ? false : !keyframeModeEnabled_);
  keyframingFirstPunch_ = keyframeModeEnabled_;
  doesKeyframingFirstPunchReset_ = withState;
  if (tarvikCamera_) tarvikCamera_->setKeyframeModeEnabled(keyframeModeEnabled_);
  // Entering sizes the flat output and asks for a keyframe update. Leaving, or failing to enter,
  // goes back to the normal layout.
  if (keyframeModeEnabled_) {
    keyframeModeResize();
    keyframeUpdate_ = true;
  } else {
    layoutBody();
  }
  return initialState;
}

std::shared_ptr<CocoaKeyframingState> ZVSphericalPlayerView::enableKeyframeModeWithState(
    bool on, std::optional<platform::Bytes> state, uint64_t ratio, uint64_t zvmfState, platform::ErrorPtr* error) {
  // Asking for the mode already in force returns null and reports no error, so null alone doesn't
  // mean failure. A new state for a running mode goes through updateKeyframeModeState().
  if (on == keyframeModeEnabled_) return nullptr;
  return internalMethodForEnableKeyframeMode(on, std::move(state), ratio, zvmfState, error);
}

std::shared_ptr<CocoaKeyframingState> ZVSphericalPlayerView::enableKeyframeModeWithState(
    bool on, std::optional<platform::Bytes> state, platform::ErrorPtr* error) {
  // The shorter overloads fill in the ratio and stabilization state the view holds now, so
  // entering again keeps the last ones used.
  return enableKeyframeModeWithState(on, std::move(state), keyframeModeAspectRatio_, currentZVMFStabilizationState_,
                                     error);
}

void ZVSphericalPlayerView::enableKeyframeMode(bool on, platform::ErrorPtr* error) {
  enableKeyframeModeWithState(on, std::nullopt, keyframeModeAspectRatio_, currentZVMFStabilizationState_, error);
}

void ZVSphericalPlayerView::enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio,
                                                                         platform::ErrorPtr* error) {
  enableKeyframeModeWithState(on, std::nullopt, ratio, currentZVMFStabilizationState_, error);
}

void ZVSphericalPlayerView::enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio, uint64_t zvmfState,
                                                                         platform::ErrorPtr* error) {
  enableKeyframeModeWithState(on, std::nullopt, ratio, zvmfState, error);
}

std::shared_ptr<CocoaKeyframingState> ZVSphericalPlayerView::updateKeyframeModeState(platform::Bytes state,
                                                                                     platform::ErrorPtr* error) {
  if (!keyframeModeEnabled_) {
    report(error, "Can't update state when not in keyframing mode.");
    return nullptr;
  }
  // Calls the internal method directly, since enableKeyframeModeWithState() returns early when the
  // mode is already on. A whole new keyframing player is built from the state.
  return internalMethodForEnableKeyframeMode(true, std::move(state), keyframeModeAspectRatio_,
                                             currentZVMFStabilizationState_, error);
}

// ---- State queries ----

std::optional<platform::Bytes> ZVSphericalPlayerView::getCurrentKeyframingStateData() {
  // One strong reference is taken and then used for both the test and the call, so a player
  // swapped out in between stays alive until this returns.
  const auto keyframing = keyframingPlayer();
  if (!keyframeModeEnabled_ || !keyframing) return std::nullopt;
  return keyframing->getCurrentStateData();
}

bool ZVSphericalPlayerView::hasKeyframingStateChangedSinceLastStatePull() const {
  const auto keyframing = keyframingPlayer();
  return keyframeModeEnabled_ && keyframing && keyframing->hasChangesSinceLastStatePull();
}

bool ZVSphericalPlayerView::isKeyframingStateInitial() const {
  const auto keyframing = keyframingPlayer();
  // Outside keyframe mode the state counts as initial, in line with
  // hasKeyframingStateChangedSinceLastStatePull(), which then answers false.
  if (!keyframeModeEnabled_ || !keyframing) return true;
  return keyframing->isCurrentStateInitial();
}

// ---- Motion-blur playback ----

uint64_t ZVSphericalPlayerView::qualityLevelInForce() const {
  // The client's level is only read here. Since blur doesn't overwrite it, working the level out
  // again once blur is off is enough to bring it back.
  return ZVMotionBlurPlaybackQuality::levelInForce(playBackQualityLevel_, defaultPlaybackQualityLevel(),
                                                   isMotionBlurActive(), motionBlurQuality_);
}

void ZVSphericalPlayerView::applyQualityLevelInForce() {
  const uint64_t level = qualityLevelInForce();
  // The renderer is reset only when the level differs from the one it runs at, so this can be
  // called freely after a change of blur or quality.
  if (level != currentRenderingQualityLevel_) resetRendererForQualityLevel(level);
}

void ZVSphericalPlayerView::motionBlurPlaybackCheckForMotionBlurOn(bool on, bool motionBlurQualityChange) {
  // The second flag lets a quality change through while blur stays as it was. If blur is on and
  // the quality goes from 1 to 2, the on test alone would return here and leave the old level
  // running.
  if (!motionBlurQualityChange && on == motionBlurOn_) return;
  motionBlurOn_ = on;
  applyQualityLevelInForce();
}

void ZVSphericalPlayerView::setMotionBlurPlaybackQuality(uint64_t quality) {
  if (quality == motionBlurQuality_) return;
  // Kept outside keyframe mode as well: entering with blur active reads it then.
  motionBlurQuality_ = quality;
  const auto keyframing = keyframingPlayer();
  if (keyframeModeEnabled_ && keyframing)
    motionBlurPlaybackCheckForMotionBlurOn(keyframing->isMotionBlurActiveHonoringTrimRange(false), true);
}

// ---- Time observer hand-over ----

void ZVSphericalPlayerView::keyframeModeTransitionTimeObserver(bool toMediaPlayer) {
  // Only an observer the client registered moves; without one, leaving drops the player alone.
  if (timeObserver_ || photoMotionPeriodicTimeObserver_)
    transitionTimeObserverWithKeyframingPlayerDealloc(toMediaPlayer);
}
