/*
 * Fills a keyframe's view through one update path shared by creation and later edits, so that the
 * matrix and the unit quaternion derived from it stay in step, and applies the sign only when the
 * quaternion is read.
 */
#include "OmniraKit/Keyframing/KeyframesManager/Keyframe.h"

namespace OlderKeyframes {

std::shared_ptr<Keyframe> Keyframe::initWithPresentationTime(const platform::media::Time& presentationTime,
                                                             const platform::media::Time& mediaTime, float fov,
                                                             const platform::GLKMatrix4& cameraRotation) {
  auto keyframe = std::make_shared<Keyframe>();
  keyframe->updateWithPresentationTime(presentationTime, mediaTime, fov, cameraRotation);
  // The update leaves easing alone, so creation sets it here.
  keyframe->easing_ = 0;
  return keyframe;
}

void Keyframe::updateWithPresentationTime(const platform::media::Time& presentationTime,
                                          const platform::media::Time& mediaTime, float fov,
                                          const platform::GLKMatrix4& cameraRotation) {
  presentationTime_ = presentationTime;
  mediaTime_ = mediaTime;
  fov_ = fov;
  cameraRotation_ = cameraRotation;
  rotationQuaternion_ = platform::GLKQuaternionNormalize(platform::GLKQuaternionMakeWithMatrix4(cameraRotation));
  // A sign chosen for the old rotation says nothing about the new one; flipQuatsStartingAtKeyframe
  // chooses it again for keyframes in the chain.
  negate_ = false;
}

platform::GLKQuaternion Keyframe::effectiveQuaternion() const {
  const platform::GLKQuaternion& q = rotationQuaternion_;
  return negate_ ? platform::GLKQuaternion{-q.x, -q.y, -q.z, -q.w} : q;
}

}  // namespace OlderKeyframes
