#pragma once
// A keyframe of the older keyframes manager: a camera view (4 × 4 rotation and field of view) at
// a presentation time, with the media time the caller gives, the easing of the transition that
// starts here (0 linear, 1 to 12 the curves) and its chain links, held weakly (the manager's list
// owns its keyframes). Not the keyframing engine's keyframe. One thread at a time.
#include <cstdint>
#include <memory>

#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"

namespace OlderKeyframes {

class Keyframe {
 public:
  // Easing 0.
  static std::shared_ptr<Keyframe> initWithPresentationTime(const platform::media::Time& presentationTime,
                                                            const platform::media::Time& mediaTime, float fov,
                                                            const platform::GLKMatrix4& cameraRotation);

  // Sets the four values, derives the normalised quaternion again and clears `negate`.
  void updateWithPresentationTime(const platform::media::Time& presentationTime, const platform::media::Time& mediaTime,
                                  float fov, const platform::GLKMatrix4& cameraRotation);
  // Keyframes at the same presentation time are the same.
  bool isEqualToKeyframe(const Keyframe& other) const { return presentationTime_ == other.presentationTime_; }
  // The quaternion interpolation uses: negated when `negate` is set (the same rotation).
  platform::GLKQuaternion effectiveQuaternion() const;

  // The plain setters store their own field only (setCameraRotation leaves the quaternion).
  const platform::media::Time& presentationTime() const { return presentationTime_; }
  void setPresentationTime(const platform::media::Time& time) { presentationTime_ = time; }
  const platform::media::Time& mediaTime() const { return mediaTime_; }
  void setMediaTime(const platform::media::Time& time) { mediaTime_ = time; }
  float fov() const { return fov_; }
  void setFov(float fov) { fov_ = fov; }
  const platform::GLKMatrix4& cameraRotation() const { return cameraRotation_; }
  void setCameraRotation(const platform::GLKMatrix4& rotation) { cameraRotation_ = rotation; }
  const platform::GLKQuaternion& rotationQuaternion() const { return rotationQuaternion_; }
  void setRotationQuaternion(const platform::GLKQuaternion& q) { rotationQuaternion_ = q; }
  uint64_t easing() const { return easing_; }
  void setEasing(uint64_t easing) { easing_ = easing; }
  bool negate() const { return negate_; }
  void setNegate(bool negate) { negate_ = negate; }
  // The next keyframe of the chain.
  std::shared_ptr<Keyframe> pair() const { return pair_.lock(); }
  void setPair(const std::shared_ptr<Keyframe>& next) { pair_ = next; }
  std::shared_ptr<Keyframe> previous() const { return previous_.lock(); }
  void setPrevious(const std::shared_ptr<Keyframe>& previous) { previous_ = previous; }

 private:
  platform::media::Time presentationTime_;
  platform::media::Time mediaTime_;
  float fov_ = 0;
  platform::GLKMatrix4 cameraRotation_ = platform::GLKMatrix4Identity;
  platform::GLKQuaternion rotationQuaternion_;
  uint64_t easing_ = 0;
  bool negate_ = false;
  std::weak_ptr<Keyframe> pair_;
  std::weak_ptr<Keyframe> previous_;
};

}  // namespace OlderKeyframes
