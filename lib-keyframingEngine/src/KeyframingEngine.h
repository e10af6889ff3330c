#pragma once
// The model behind reframing a 360° clip: a presentation timeline, keyframes (camera views) and
// moments (sections where the media holds still) in linked chains ordered by time, an optional
// trim range, the output aspect and the stabilization state. Every edit answers with what it
// changed; refusals are results with fixed English texts, never exceptions.
// No threads and no locks: one thread at a time uses an engine.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib-keyframingEngine/src/Keyframe.h"
#include "lib-keyframingEngine/src/KeyframingModificationResult.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"
#include "lib-keyframingEngine/src/Moment.h"
#include "lib-keyframingEngine/src/protogen/KeyframingEngineState.pb.h"

class KeyframingEngine {
 public:
  // (success, refusal text); the text is null on success.
  using EditAnswer = std::pair<bool, const char*>;
  using ResultPtr = std::unique_ptr<KeyframingModificationResult>;

  KeyframingEngine() = default;

  void initWith(KeyframingTime start, KeyframingTime end);
  void initWith(KeyframingTime start, KeyframingTime end, std::pair<uint32_t, uint32_t> aspect);
  void initWith(KeyframingTime start, KeyframingTime end, std::pair<uint32_t, uint32_t> aspect, int stabilizationState);
  // Restores a saved state. A state that is incomplete or inconsistent (see restoreError) is
  // refused and the engine keeps what it held.
  bool initWith(const KeyframingEngineStateDto* state);
  // Why the last restore was refused; empty after a successful one.
  const std::string& restoreError() const { return restoreError_; }

  // Keyframe edits.
  ResultPtr addKeyframe(KeyframingTime presentationTime, float fov, const Quat::Quaternion& rotation, KeyframeEasing easing,
                        bool motionBlurEnabled, float motionBlurShutterAngle);
  ResultPtr deleteKeyframe(uint32_t key);
  EditAnswer updateKeyframe(uint32_t key, float fov, const Quat::Quaternion& rotation);
  EditAnswer updateKeyframe(uint32_t key, float fov);
  EditAnswer updateKeyframe(uint32_t key, const Quat::Quaternion& rotation);
  EditAnswer updateKeyframe(uint32_t key, KeyframeEasing easing);
  EditAnswer updateKeyframeMotionBlur(uint32_t key, bool enabled, float shutterAngle);
  EditAnswer updateAllKeyframeTransitionsToEasing(KeyframeEasing easing);
  EditAnswer updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float shutterAngle);
  ResultPtr updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled);
  EditAnswer updateEasingForPresentationTime(KeyframeEasing easing, KeyframingTime time);
  EditAnswer updateMotionBlurForPresentationTime(bool enabled, float shutterAngle, KeyframingTime time);

  // Keyframe queries.
  uint32_t keyframeKeyFor(KeyframingTime time) const;
  uint32_t findKeyframeKeyCorrespondingWithTransitionAtTime(KeyframingTime time) const;
  KeyframeEasing easingForPresentationTime(KeyframingTime time) const;
  std::pair<bool, float> motionBlurForPresentationTime(KeyframingTime time) const;
  bool insideSection(KeyframingTime time) const;
  bool isMotionBlurActive(bool honourTrimRange) const;
  size_t getNumberOfKeyframes() const { return keyframes_.size(); }
  std::vector<KeyframingTime> getKeyframeTimes() const;
  // The keyframe under `key`, or null (key 0 finds nothing). Valid until the next edit.
  const Keyframe* getKeyframeForKey(uint32_t key) const;

  // The interpolated view.
  std::unique_ptr<Keyframe> keyframeAnimationPositionForTime(KeyframingTime time) const;
  std::unique_ptr<Keyframe> resultKeyframeAtTimeBetweenSectionStartAndEnd(KeyframingTime time, const Keyframe& start,
                                                                          const Keyframe& end) const;

  // Moments.
  std::pair<KeyframingTime, bool> mediaTimeForPresentationTime(KeyframingTime time) const;
  ResultPtr addMoment(KeyframingTime presentationTime, KeyframingTime duration);
  ResultPtr updateMoment(uint32_t key, KeyframingTime duration);
  ResultPtr deleteMoment(uint32_t key);
  bool withinAMoment(KeyframingTime time) const;
  KeyframingTime totalTimeExtended() const;
  const Moment* getMomentForKey(uint32_t key) const;
  size_t getNumberOfMoments() const { return moments_.size(); }

  // Timeline, trim, aspect, stabilization.
  KeyframingTime getStartTime() const { return startTime_; }
  KeyframingTime getOriginalEndTime() const { return originalEndTime_; }
  KeyframingTime getEndTime() const { return endTime_; }
  std::pair<uint32_t, uint32_t> getAspectRatio() const { return aspectRatio_; }
  std::pair<KeyframingTime, KeyframingTime> getTrimRange() const { return trimRange_; }
  int getStabilizationState() const { return stabilizationState_; }
  bool isCurrentStateInitial() const;
  bool setAspectRatio(uint32_t width, uint32_t height);
  void setStabilizationState(int state);
  bool validTrimRange() const;
  bool setTrimRange(KeyframingTime start, KeyframingTime end);
  void clearTrimRange();
  void clearAll();

  // Whether saved state changed since the state was last taken.
  bool stateChanged() const { return stateChanged_; }
  // The state to save; clears stateChanged.
  std::unique_ptr<KeyframingEngineStateDto> currentEngineState();

 private:
  friend class KeyframingEngineTestAccess;
  struct TimedKey {
    KeyframingTime time;
    uint32_t key;
  };

  Keyframe* keyframe(uint32_t key);
  const Keyframe* keyframe(uint32_t key) const;
  Moment* moment(uint32_t key);
  void flipQuatsStartingAt(uint32_t key);
  std::vector<KeyframeChange> updateKeyframeLinksFor(uint32_t key, Keyframe& added);
  KeyframeChange updatedRecord(uint32_t key) const;
  MomentChange updatedMomentRecord(uint32_t key) const;
  KeyframingModificationResult updateTimingsFollowingMomentSectionForMoment(uint32_t key, bool adding,
                                                                            KeyframingTime change,
                                                                            KeyframingTime newDuration);
  // The chains in time order, rebuilt after an edit on the next query, so that the per-frame
  // queries search instead of walking the chains.
  const std::vector<TimedKey>& keyframeOrder() const;
  const std::vector<TimedKey>& momentOrder() const;
  void chainsChanged() {
    keyframeOrderValid_ = false;
    momentOrderValid_ = false;
  }

  bool stateChanged_ = false;
  KeyframingTime startTime_{0};
  KeyframingTime originalEndTime_{0};
  KeyframingTime endTime_{0};
  std::unordered_map<uint32_t, Keyframe> keyframes_;
  std::unordered_map<uint32_t, Moment> moments_;
  uint32_t nextKeyframeKey_ = 1;
  uint32_t nextMomentKey_ = 1;
  uint32_t firstKeyframeKey_ = 0;
  uint32_t firstMomentKey_ = 0;
  std::pair<uint32_t, uint32_t> aspectRatio_{0, 0};
  std::pair<KeyframingTime, KeyframingTime> trimRange_{KeyframingTime(-1), KeyframingTime(-1)};
  int stabilizationState_ = 0;
  std::string restoreError_;

  mutable std::vector<TimedKey> keyframeOrder_;
  mutable std::vector<TimedKey> momentOrder_;
  mutable bool keyframeOrderValid_ = false;
  mutable bool momentOrderValid_ = false;
};
