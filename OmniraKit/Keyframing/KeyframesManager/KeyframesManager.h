#pragma once
// The older, self-contained keyframe model and presentation clock for reframing a 360° clip: its
// own keyframes (camera views) and moments (sections where the media holds still while
// presentation time runs on), in media times, with the view interpolated at any time and a
// director track built from the keyframes; it drives a player view through PresentationClock.
// Exported for clients; nothing in the framework creates one. Refusals are errors of domain
// "KeyframesManager" (750, 751, 850).
//
// What differs from the keyframing engine and player: no keys, no state blob, no trim; easing 0
// is linear and 1 to 12 the curves; the existing-keyframe window is [t − 5 ms, t + 5 ms) ([0,
// 10 ms) at zero); there is no view at or after the end; the spline bends towards the identity at
// the ends of the chain; moments are half-open; the observer ticks whether or not the clock runs
// and the end trigger only reports the end.
//
// Threads: no locks; used from one thread, the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/Keyframing/KeyframesManager/Keyframe.h"
#include "OmniraKit/Keyframing/KeyframesManager/Moment.h"
#include "OmniraKit/Keyframing/KeyframingMediaTime.h"
#include "OmniraKit/Keyframing/PresentationClock.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

inline constexpr std::string_view kKeyframesManagerErrorDomain = "KeyframesManager";
inline constexpr int64_t kKeyframesManagerKeyframeExistsError = 750;
inline constexpr int64_t kKeyframesManagerOutOfRangeError = 751;
inline constexpr int64_t kKeyframesManagerMomentInMomentError = 850;

class KeyframesManager : public PresentationClock {
 public:
  using Keyframe = OlderKeyframes::Keyframe;
  using Moment = OlderKeyframes::Moment;
  using KeyframePtr = std::shared_ptr<Keyframe>;
  using MomentPtr = std::shared_ptr<Moment>;

  // No keyframes or moments; the clock at `currentTime` with `currentRate`; the end trigger at
  // `endTime`.
  static std::shared_ptr<KeyframesManager> initWithStartTime(const Time& startTime, const Time& endTime,
                                                             const Time& currentTime, float currentRate);
  ~KeyframesManager() override;

  // The start never passes the first keyframe.
  void setStartTime(const Time& time);
  // Re-arms the end trigger.
  void setEndTime(const Time& time);

  // Keyframes.
  KeyframePtr addKeyframeAtPresentationTime(const Time& time, const Time& mediaTime, float fov,
                                            const platform::GLKMatrix4& cameraRotation, platform::ErrorPtr* error);
  bool updateKeyframe(const KeyframePtr& keyframe, float fov, const platform::GLKMatrix4& cameraRotation);
  bool deleteKeyframe(const KeyframePtr& keyframe);
  // In the chain (the object itself, not an equal one).
  bool containsKeyframe(const KeyframePtr& keyframe) const;
  // The first keyframe in [t − 5 ms, t + 5 ms), or [0, 10 ms) at zero.
  KeyframePtr keyFrameForTime(const Time& time) const;
  // The transition that contains or starts at `time` and every later one get `easing`.
  void updateEasing(uint64_t easing, const Time& presentationTime);
  uint64_t easingForPresentationTime(const Time& time) const;
  std::vector<Time> getKeyframeTimes() const;
  void addKeyframeInternal(const KeyframePtr& keyframe);
  void updateKeyframeLinksForNewKeyframe(const KeyframePtr& keyframe);
  // Flips the sign of every quaternion from `keyframe` on that points away from its predecessor
  // (the identity before the first).
  void flipQuatsStartingAtKeyframe(const KeyframePtr& keyframe);
  static void logRotation(const platform::GLKMatrix4& rotation);

  // The view: null outside [startTime, endTime); the default view without keyframes; the nearer
  // keyframe itself before the first and after the last.
  KeyframePtr keyframeAnimationPositionForTime(const Time& time) const;
  KeyframePtr resultKeyframeAtTime(const Time& time, const KeyframePtr& sectionStart,
                                   const KeyframePtr& sectionEnd) const;
  static float fractionalPositionOfTime(const Time& time, const platform::media::TimeRange& range);
  // Fov 100 and the identity rotation at `time`.
  static KeyframePtr defaultKeyframeAtTime(const Time& time);

  // The director track.
  MotionMap::Segments motionSegmentsForKeyframes() const;
  std::shared_ptr<MotionMap> keyframeMotionMapWithStabilizationFilePath(const std::string& stabilizationFilePath,
                                                                       uint64_t punchAspectRatio, bool isPortrait,
                                                                       std::optional<std::string> name) const;
  std::shared_ptr<MotionMap> keyframeMotionMapWithStabilizationArray(std::optional<MotionMap::Samples> stabilizationArray,
                                                                    uint64_t punchAspectRatio, bool isPortrait,
                                                                    std::optional<std::string> name) const;

  // Moments.
  MomentPtr addMomentForTimeRange(const platform::media::TimeRange& range, const Time& mediaTime,
                                  platform::ErrorPtr* error);
  MomentPtr createMomentForTimeRange(const platform::media::TimeRange& range, const Time& mediaTime);
  void addMomentInternal(const MomentPtr& moment);
  bool updateMoment(const MomentPtr& moment, const Time& newDuration);
  // The moment is silenced even while the caller still holds it.
  bool deleteMoment(const MomentPtr& moment);
  void updateKeyframeTimingsFollowingMomentSectionForMoment(const MomentPtr& moment, bool added);
  void updateKeyframeTimingsFollowingMomentSectionForMoment(const MomentPtr& moment, bool added,
                                                            const Time& shiftAmount, const Time& newDuration);
  void updatePresentationTimesOfAllKeyframesAndMomentsAfter(const MomentPtr& moment, bool add,
                                                            const Time& shiftAmount, const Time& newDuration);
  void updateEndTimeTrigger();
  bool withinAMoment(const Time& time) const;
  KeyframingMediaTime mediaTimeForTime(const Time& time) const override;
  KeyframingMediaTime mediaTimeForPresentationTime(const Time& time) const { return mediaTimeForTime(time); }
  Time mediaTimeForCurrentTime() const { return mediaTimeForTime(currentTime()).mediaTime; }
  // The media time inside a moment, else the invalid time.
  Time mediaTimeIfTimeIsWithinAMoment(const Time& time) const;
  Time totalTimeExtended() const;
  void clearAll();

  // Whether the clock's time lies in a transition between two keyframes.
  bool insideSection() const;
  void timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) override;

  const KeyframePtr& startingKeyframe() const { return startingKeyframe_; }
  const std::vector<KeyframePtr>& keyframes() const { return keyframes_; }
  const std::vector<MomentPtr>& moments() const { return moments_; }
  const Time& startTime() const { return startTime_; }
  const Time& originalEndTime() const { return originalEndTime_; }

 protected:
  void endTriggerFired() override;
  bool observesWhileStopped() const override { return true; }

 private:
  KeyframesManager() = default;
  std::shared_ptr<KeyframesManager> self() { return std::static_pointer_cast<KeyframesManager>(shared_from_this()); }
  // Takes `keyframe` out of the chain, joining its neighbours.
  void unlink(const KeyframePtr& keyframe);
  void removeFromArray(const KeyframePtr& keyframe);

  KeyframePtr startingKeyframe_;
  std::vector<KeyframePtr> keyframes_;
  std::vector<MomentPtr> moments_;
  Time startTime_;
  Time originalEndTime_;
};
