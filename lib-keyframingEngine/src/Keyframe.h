#pragma once
// A keyframe of the engine (a camera view on the presentation timeline with its chain links), and
// also the interpolated view the engine answers for a time. A plain value.
#include <cstdint>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"
#include "lib-keyframingEngine/src/protogen/KeyframeEasing.pb.h"

class Keyframe {
 public:
  Keyframe(KeyframingTime presentationTime, KeyframingTime mediaTime, float fov, const Quat::Quaternion& rotation,
           KeyframeEasing easing, bool motionBlurEnabled, float motionBlurShutterAngle);

  // Replaces the rotation; the stored sign is taken as given again, so the negate flag clears.
  void setRotationQuaternion(const Quat::Quaternion& rotation);
  const Quat::Quaternion& getRotationQuaternion() const { return rotationQuaternion; }
  // The rotation interpolation uses: negated when `negate` is set (the same rotation).
  Quat::Quaternion effectiveQuaternion() const;
  // Keyframes are the same when they sit at the same presentation time.
  bool isEqualTo(const Keyframe& other) const { return presentationTime == other.presentationTime; }

  KeyframingTime presentationTime;
  KeyframingTime mediaTime;
  uint32_t nextKey = 0;
  uint32_t previousKey = 0;
  Quat::Quaternion rotationQuaternion;
  float fov;
  // Of the transition that starts here.
  KeyframeEasing easing;
  bool negate = false;
  bool motionBlurEnabled;
  float motionBlurShutterAngle;
};
