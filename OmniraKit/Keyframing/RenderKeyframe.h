#pragma once
// The interpolated view at one presentation time, ready for the renderer's punch: times as media
// times, the rotation as a 4 × 4 matrix. Owns the engine keyframe it was made from. Made per
// query; one thread at a time.
#include <memory>

#include "lib-keyframingEngine/src/Keyframe.h"
#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"

class RenderKeyframe {
 public:
  // Takes the engine keyframe (null is allowed) and fills the properties from it.
  explicit RenderKeyframe(std::unique_ptr<Keyframe> keyframe);
  static std::shared_ptr<RenderKeyframe> initWithKeyframe(std::unique_ptr<Keyframe> keyframe) {
    return std::make_shared<RenderKeyframe>(std::move(keyframe));
  }

  // Refreshes the properties from the engine keyframe; without one, nothing.
  void update();
  // Equal when both have an engine keyframe and those sit at the same presentation time.
  bool isEqualToKeyframe(const RenderKeyframe& other) const;

  static platform::GLKMatrix4 GLKRotationMatrixFromEngineQuaternion(const Quat::Quaternion& q);
  static platform::media::Time CMTimeFromEngineTime(KeyframingTime time);

  const platform::media::Time& presentationTime() const { return presentationTime_; }
  void setPresentationTime(const platform::media::Time& time) { presentationTime_ = time; }
  const platform::media::Time& mediaTime() const { return mediaTime_; }
  void setMediaTime(const platform::media::Time& time) { mediaTime_ = time; }
  float fov() const { return fov_; }
  void setFov(float fov) { fov_ = fov; }
  const platform::GLKMatrix4& cameraRotation() const { return cameraRotation_; }
  void setCameraRotation(const platform::GLKMatrix4& rotation) { cameraRotation_ = rotation; }
  // Stored only; nothing fills it.
  const platform::GLKQuaternion& rotationQuaternion() const { return rotationQuaternion_; }
  void setRotationQuaternion(const platform::GLKQuaternion& q) { rotationQuaternion_ = q; }
  bool motionBlurEnabled() const { return motionBlurEnabled_; }
  void setMotionBlurEnabled(bool enabled) { motionBlurEnabled_ = enabled; }
  float motionBlurShutterAngle() const { return motionBlurShutterAngle_; }
  void setMotionBlurShutterAngle(float angle) { motionBlurShutterAngle_ = angle; }
  const Keyframe* internalKeyframe() const { return internalKeyframe_.get(); }
  // Replaces the owned keyframe; the other properties are not refreshed.
  void setInternalKeyframe(std::unique_ptr<Keyframe> keyframe) { internalKeyframe_ = std::move(keyframe); }

 private:
  platform::media::Time presentationTime_;
  platform::media::Time mediaTime_;
  float fov_ = 0;
  platform::GLKMatrix4 cameraRotation_{};
  platform::GLKQuaternion rotationQuaternion_{0, 0, 0, 0};
  bool motionBlurEnabled_ = false;
  float motionBlurShutterAngle_ = 0;
  std::unique_ptr<Keyframe> internalKeyframe_;
};
