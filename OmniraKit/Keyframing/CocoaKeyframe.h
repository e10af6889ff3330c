#pragma once
// One keyframe as the keyframe timeline sees it: its engine keys (0 none), presentation time,
// the easing number of the transition that starts at it (0 to 13) and its motion blur. A plain
// value; the setters only store. One thread at a time.
#include <cstdint>
#include <memory>

#include "platform/media/Time.h"

class CocoaKeyframe {
 public:
  CocoaKeyframe(uint32_t keyframeKey, uint32_t previousKey, uint32_t nextKey, platform::media::Time presentationTime,
                uint64_t easing, bool motionBlurEnabled, float motionBlurShutterAngle)
      : keyframeKey_(keyframeKey),
        previousKey_(previousKey),
        nextKey_(nextKey),
        presentationTime_(presentationTime),
        easing_(easing),
        motionBlurEnabled_(motionBlurEnabled),
        motionBlurShutterAngle_(motionBlurShutterAngle) {}
  static std::shared_ptr<CocoaKeyframe> initWithKeyframeKey(uint32_t keyframeKey, uint32_t previousKey,
                                                            uint32_t nextKey, platform::media::Time presentationTime,
                                                            uint64_t easing, bool motionBlurEnabled,
                                                            float motionBlurShutterAngle) {
    return std::make_shared<CocoaKeyframe>(keyframeKey, previousKey, nextKey, presentationTime, easing,
                                           motionBlurEnabled, motionBlurShutterAngle);
  }

  // The same keyframe when the keys are equal; nothing else is compared.
  bool isEqualToKeyframe(const CocoaKeyframe& other) const { return keyframeKey_ == other.keyframeKey_; }

  uint32_t keyframeKey() const { return keyframeKey_; }
  void setKeyframeKey(uint32_t key) { keyframeKey_ = key; }
  uint32_t previousKey() const { return previousKey_; }
  void setPreviousKey(uint32_t key) { previousKey_ = key; }
  uint32_t nextKey() const { return nextKey_; }
  void setNextKey(uint32_t key) { nextKey_ = key; }
  const platform::media::Time& presentationTime() const { return presentationTime_; }
  void setPresentationTime(const platform::media::Time& time) { presentationTime_ = time; }
  uint64_t easing() const { return easing_; }
  void setEasing(uint64_t easing) { easing_ = easing; }
  bool motionBlurEnabled() const { return motionBlurEnabled_; }
  void setMotionBlurEnabled(bool enabled) { motionBlurEnabled_ = enabled; }
  float motionBlurShutterAngle() const { return motionBlurShutterAngle_; }
  void setMotionBlurShutterAngle(float angle) { motionBlurShutterAngle_ = angle; }

 private:
  uint32_t keyframeKey_;
  uint32_t previousKey_;
  uint32_t nextKey_;
  platform::media::Time presentationTime_;
  uint64_t easing_;
  bool motionBlurEnabled_;
  float motionBlurShutterAngle_;
};
