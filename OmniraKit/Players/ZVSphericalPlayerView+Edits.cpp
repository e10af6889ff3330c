// Keyframe edits of the spherical player view, for a timeline's keyframing delegate: each goes to
// the keyframing player, with the camera's current view where a keyframe captures one, and a
// successful change of the keyframes flags the next tick to turn the camera onto them.
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"

using Result = ZVSphericalPlayerView::ModificationResult;

namespace {

Result noPlayer() {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string("No player."));
  return CocoaKeyframingModificationResult::initWithError(
      platform::Error::make("ZVSphericalPlayerView", 753, platform::Value(std::move(info))));
}

bool succeeded(const Result& result) { return result && !result->error(); }

}  // namespace

Result ZVSphericalPlayerView::addKeyframeAtPresentationTime(const Time& time) {
  if (!keyframingPlayer_) return noPlayer();
  const auto [fov, rotation] = cameraView();
  return keyframingPlayer_->addKeyframeAtPresentationTime(time, fov, rotation);
}

Result ZVSphericalPlayerView::addMomentForTimeRange(const platform::media::TimeRange& range) {
  if (!keyframingPlayer_) return noPlayer();
  return keyframingPlayer_->addMomentForTimeRange(range);
}

Result ZVSphericalPlayerView::updateMoment(const std::shared_ptr<CocoaMoment>& moment, const Time& newDuration) {
  if (!keyframingPlayer_) return noPlayer();
  return keyframingPlayer_->updateMoment(moment, newDuration);
}

Result ZVSphericalPlayerView::deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframingPlayer_) return noPlayer();
  Result result = keyframingPlayer_->deleteKeyframe(keyframe);
  if (succeeded(result)) keyframeUpdate_ = true;
  return result;
}

Result ZVSphericalPlayerView::deleteMoment(const std::shared_ptr<CocoaMoment>& moment) {
  if (!keyframingPlayer_) return noPlayer();
  Result result = keyframingPlayer_->deleteMoment(moment);
  if (succeeded(result)) keyframeUpdate_ = true;
  return result;
}

Result ZVSphericalPlayerView::updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) {
  if (!keyframingPlayer_) return noPlayer();
  Result result = keyframingPlayer_->updateAllKeyframeTransitionsToMotionBlurEnabled(enabled);
  if (succeeded(result))
    motionBlurPlaybackCheckForMotionBlurOn(keyframingPlayer_->isMotionBlurActiveHonoringTrimRange(false));
  return result;
}

bool ZVSphericalPlayerView::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) {
  if (!keyframingPlayer_) return false;
  const auto [fov, rotation] = cameraView();
  return keyframingPlayer_->updateKeyframe(keyframe, fov, rotation, nullptr);
}

bool ZVSphericalPlayerView::updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing) {
  return keyframingPlayer_ && keyframingPlayer_->updateKeyframe(keyframe, easing, nullptr);
}

bool ZVSphericalPlayerView::updateEasingForAllKeyframeTransitionsToEasing(uint64_t easing) {
  return keyframingPlayer_ && keyframingPlayer_->updateAllKeyframeTransitionsToEasing(easing, nullptr);
}

bool ZVSphericalPlayerView::updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe,
                                                        bool motionBlurEnabled, float motionBlurShutterAngle) {
  if (!keyframingPlayer_ ||
      !keyframingPlayer_->updateKeyframeMotionBlur(keyframe, motionBlurEnabled, motionBlurShutterAngle, nullptr))
    return false;
  motionBlurPlaybackCheckForMotionBlurOn(keyframingPlayer_->isMotionBlurActiveHonoringTrimRange(false));
  return true;
}

bool ZVSphericalPlayerView::updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float motionBlurShutterAngle) {
  return keyframingPlayer_ && keyframingPlayer_->updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(
                                  motionBlurShutterAngle, nullptr);
}

uint32_t ZVSphericalPlayerView::numberOfKeyframes() const {
  return keyframingPlayer_ ? keyframingPlayer_->numberOfKeyframes() : 0;
}

void ZVSphericalPlayerView::clearAll() {
  if (keyframingPlayer_) keyframingPlayer_->clearAll();
  keyframeUpdate_ = true;
}
