#pragma once
// The editing back end of the keyframe timeline (the keyframe scrubber): each modification
// request answers the engine's modification result, which the timeline mirrors. Main thread only.

#include <memory>

#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

class CocoaKeyframe;
class CocoaMoment;
class CocoaKeyframingModificationResult;

class KeyframeBackendScrollViewDelegate {
 public:
  using Result = std::shared_ptr<CocoaKeyframingModificationResult>;
  virtual ~KeyframeBackendScrollViewDelegate() = default;
  virtual Result addKeyframeAtTime(platform::media::Time time) = 0;
  virtual Result addMomentForTimeRange(platform::media::TimeRange range) = 0;
  virtual bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) = 0;
  virtual Result updateMoment(const std::shared_ptr<CocoaMoment>& moment, platform::media::Time newDuration) = 0;
  virtual Result deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe) = 0;
  virtual Result deleteMoment(const std::shared_ptr<CocoaMoment>& moment) = 0;
  virtual Result updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) = 0;
  virtual void tappedKeyframeAtPercent(double percent) = 0;
  virtual void clearAll() = 0;
  virtual void trimStartedAtTime(platform::media::Time time) = 0;
  // An invalid time means the trim point was cleared.
  virtual void trimTimeUpdated(platform::media::Time time, bool forStartPosition, bool resultOfDrag) = 0;
  virtual void trimHandleGrabbedforTrimPosition(bool startHandle) = 0;
  virtual void trimHandleReleasedforTrimPosition(bool startHandle) = 0;
};
