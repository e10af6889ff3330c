/*
 * Builds a keyframe and gives out its rotation, with the sign kept apart in a flag so that the
 * stored quaternion itself stays unchanged.
 */
#include "lib-keyframingEngine/src/Keyframe.h"

Keyframe::Keyframe(KeyframingTime presentationTime, KeyframingTime mediaTime, float fov, const Quat::Quaternion& rotation,
                   KeyframeEasing easing, bool motionBlurEnabled, float motionBlurShutterAngle)
    : presentationTime(presentationTime),
      mediaTime(mediaTime),
      rotationQuaternion(rotation),
      fov(fov),
      easing(easing),
      motionBlurEnabled(motionBlurEnabled),
      motionBlurShutterAngle(motionBlurShutterAngle) {}

void Keyframe::setRotationQuaternion(const Quat::Quaternion& rotation) {
  rotationQuaternion = rotation;
  // A flag left from the old rotation would flip the new one.
  negate = false;
}

// Both signs describe the same rotation, but component-wise interpolation between them differs.
Quat::Quaternion Keyframe::effectiveQuaternion() const {
  return negate ? Quat::negate(rotationQuaternion) : rotationQuaternion;
}
