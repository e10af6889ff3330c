/*
 * Copies an engine keyframe's values into platform types at construction and on update(), so the
 * getters read stored copies and not the engine object. Both conversions are passed on to
 * KeyframingConversions.
 */
#include "OmniraKit/Keyframing/RenderKeyframe.h"

#include "OmniraKit/Keyframing/KeyframingConversions.h"

RenderKeyframe::RenderKeyframe(std::unique_ptr<Keyframe> keyframe) : internalKeyframe_(std::move(keyframe)) {
  update();
}

void RenderKeyframe::update() {
  // Without a keyframe the fields keep what they had: the defaults after construction, or the
  // values last copied or set.
  if (!internalKeyframe_) return;
  presentationTime_ = CMTimeFromEngineTime(internalKeyframe_->presentationTime);
  mediaTime_ = CMTimeFromEngineTime(internalKeyframe_->mediaTime);
  fov_ = internalKeyframe_->fov;
  // The stored sign: negating would not change the rotation.
  cameraRotation_ = GLKRotationMatrixFromEngineQuaternion(internalKeyframe_->getRotationQuaternion());
  motionBlurEnabled_ = internalKeyframe_->motionBlurEnabled;
  motionBlurShutterAngle_ = internalKeyframe_->motionBlurShutterAngle;
}

// An empty one equals nothing, not even itself.
bool RenderKeyframe::isEqualToKeyframe(const RenderKeyframe& other) const {
  return internalKeyframe_ && other.internalKeyframe_ && internalKeyframe_->isEqualTo(*other.internalKeyframe_);
}

platform::GLKMatrix4 RenderKeyframe::GLKRotationMatrixFromEngineQuaternion(const Quat::Quaternion& q) {
  return KeyframingConversions::GLKRotationMatrixFromEngineQuaternion(q);
}

platform::media::Time RenderKeyframe::CMTimeFromEngineTime(KeyframingTime time) {
  return KeyframingConversions::CMTimeFromEngineTime(time);
}
