/*
 * Answers the strip's edits in two ways. Calls that return a Result may change more than the
 * element named, and the strip mirrors whatever that result lists as added, moved or deleted; a
 * null or error result changes nothing on it. Calls that return a bool carry no such list, so
 * success there does not by itself move anything on the strip.
 */
#pragma once
// The application side of keyframe editing: the scrubber hands every edit of keyframes and
// moments to it and shows the modification result it answers. Main thread only.

#include <cstdint>
#include <memory>

#include "OmniraKit/Timeline/EasingTransitionState.h"
#include "OmniraKit/Timeline/KeyframeBackendScrollViewDelegate.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

class CocoaKeyframe;
class CocoaMoment;

class KeyframeScrubberKeyframingDelegate {
 public:
  using Result = KeyframeBackendScrollViewDelegate::Result;
  virtual ~KeyframeScrubberKeyframingDelegate() = default;
  virtual void modeChangeEnabled(bool enabled) = 0;
  virtual void keyframeEditEnabled(bool enabled) = 0;
  virtual void easingTransitionStateChange(EasingTransitionState state) = 0;
  virtual void momentInsert(bool inserting) = 0;
  virtual Result addKeyframeAtTime(platform::media::Time time) = 0;
  virtual Result addMomentForTimeRange(platform::media::TimeRange range) = 0;
  virtual bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) = 0;
  // newDuration is the full length. During a drag this is called for each step that changes the
  // width, so it should answer quickly.
  virtual Result updateMoment(const std::shared_ptr<CocoaMoment>& moment, platform::media::Time newDuration) = 0;
  virtual Result deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) = 0;
  virtual Result deleteMoment(const std::shared_ptr<CocoaMoment>& moment) = 0;
  virtual Result updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) = 0;
  // Called for a tap and also on entering keyframe edit, since both scroll to the marker the same
  // way.
  virtual void tappedKeyframeAtTime(platform::media::Time time) = 0;
  virtual void clearAll() = 0;
  virtual bool updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing) = 0;
  virtual bool updateEasingForAllKeyframeTransitionsToEasing(uint64_t easing) = 0;
  virtual bool updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, bool enabled,
                                           float shutterAngle) = 0;
  virtual bool updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float shutterAngle) = 0;
};
