// Keyframe edits of the spherical player view, for a timeline's keyframing delegate: each goes to
// the keyframing player, with the camera's current view where a keyframe captures one, and a
// successful change of the keyframes flags the next tick to turn the camera onto them.
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"

using Result = ZVSphericalPlayerView::ModificationResult;

namespace {

// A result that carries an error, so a caller can tell a missing player from an edit that went
// through.
Result noPlayer() {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string("No player."));
  return CocoaKeyframingModificationResult::initWithError(
      platform::Error::make("ZVSphericalPlayerView", 753, platform::Value(std::move(info))));
}

// A null result counts as a failure, like one with an error.
bool succeeded(const Result& result) { return result && !result->error(); }

}  // namespace

// The camera's field of view and rotation are read at the time of the call, whatever presentation
// time is given. No turn is requested, since the stored view is the camera's own.
Result ZVSphericalPlayerView::addKeyframeAtPresentationTime(const Time& time) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  const auto [fov, rotation] = cameraView();
  return player->addKeyframeAtPresentationTime(time, fov, rotation);
}

Result ZVSphericalPlayerView::addMomentForTimeRange(const platform::media::TimeRange& range) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  return player->addMomentForTimeRange(range);
}

// The result is the keyframing player's own; no camera view is read and keyframeUpdate_ is not
// set.
Result ZVSphericalPlayerView::updateMoment(const std::shared_ptr<CocoaMoment>& moment, const Time& newDuration) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  return player->updateMoment(moment, newDuration);
}

Result ZVSphericalPlayerView::deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  Result result = player->deleteKeyframe(keyframe);
  // Without this flag a paused view would keep its camera where it was, although the path at the
  // current time may have changed. A failed delete leaves the camera alone.
  if (succeeded(result)) keyframeUpdate_ = true;
  return result;
}

Result ZVSphericalPlayerView::deleteMoment(const std::shared_ptr<CocoaMoment>& moment) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  Result result = player->deleteMoment(moment);
  // As for a deleted keyframe, the next keyframe tick has to turn the camera onto the remaining
  // path.
  if (succeeded(result)) keyframeUpdate_ = true;
  return result;
}

Result ZVSphericalPlayerView::updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) {
  const auto player = keyframingPlayer();
  if (!player) return noPlayer();
  Result result = player->updateAllKeyframeTransitionsToMotionBlurEnabled(enabled);
  // Whether blur is active can change with this edit, so playback is told the player's new answer,
  // but only after a success.
  if (succeeded(result))
    motionBlurPlaybackCheckForMotionBlurOn(player->isMotionBlurActiveHonoringTrimRange(false));
  return result;
}

// Overwrites the keyframe's view with the camera's current one. Only success or failure comes
// back; no error is asked for.
bool ZVSphericalPlayerView::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  const auto player = keyframingPlayer();
  if (!player) return false;
  const auto [fov, rotation] = cameraView();
  return player->updateKeyframe(keyframe, fov, rotation, nullptr);
}

// Selects the overload that takes an easing, so no camera view is passed and no turn is requested.
bool ZVSphericalPlayerView::updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing) {
  const auto player = keyframingPlayer();
  return player && player->updateKeyframe(keyframe, easing, nullptr);
}

bool ZVSphericalPlayerView::updateEasingForAllKeyframeTransitionsToEasing(uint64_t easing) {
  const auto player = keyframingPlayer();
  return player && player->updateAllKeyframeTransitionsToEasing(easing, nullptr);
}

bool ZVSphericalPlayerView::updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe,
                                                        bool motionBlurEnabled, float motionBlurShutterAngle) {
  const auto player = keyframingPlayer();
  // A missing player and a refused edit both end here, before the playback check, so blur playback
  // stays as it was.
  if (!player || !player->updateKeyframeMotionBlur(keyframe, motionBlurEnabled, motionBlurShutterAngle, nullptr))
    return false;
  motionBlurPlaybackCheckForMotionBlurOn(player->isMotionBlurActiveHonoringTrimRange(false));
  return true;
}

// Passes an angle and no on or off state, and does not repeat the playback check that the other
// motion-blur edits make.
bool ZVSphericalPlayerView::updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float motionBlurShutterAngle) {
  const auto player = keyframingPlayer();
  return player && player->updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(
                                  motionBlurShutterAngle, nullptr);
}

// Without a keyframing player the count is 0.
uint32_t ZVSphericalPlayerView::numberOfKeyframes() const {
  const auto player = keyframingPlayer();
  return player ? player->numberOfKeyframes() : 0;
}

void ZVSphericalPlayerView::clearAll() {
  // Cleared keyframes end where the media ends, with or without a keyframing player.
  clearEndTimeTrigger();
  if (const auto player = keyframingPlayer()) player->clearAll();
  // Set without a result to test, and even when there is no player. The flag stays up until a
  // keyframe render finds a position for its time.
  keyframeUpdate_ = true;
}
