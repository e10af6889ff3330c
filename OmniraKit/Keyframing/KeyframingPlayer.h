#pragma once
// The bridge between one clip's keyframing engine and the media side. It owns the engine and a
// presentation clock of its own (a Timebase), turns every presentation time into a media time
// through the engine, and tells its media player what to do (play from, pause, seek) through its
// PlayerSourceDelegate. Moments lengthen presentation time while the media holds still: each is
// armed on the clock and pauses the media at its start and restarts it at its end. Edits go into
// the engine and come back as result objects for the timeline; the view at a time comes back as a
// RenderKeyframe, and motion-blur samples around a frame time as MotionBlurSample records.
//
// Threads: no locks. A player is used from one thread at a time: a player view's on the main
// thread, where its end trigger and moment triggers deliver and its periodic observer ticks (the
// observer's block runs on the queue given with it); an exporter's or extractor's, which it
// never plays, on that exporter's work queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Keyframing/KeyframingAspectRatio.h"
#include "OmniraKit/Keyframing/KeyframingMediaTime.h"
#include "OmniraKit/Keyframing/MomentCallbackDelegate.h"
#include "OmniraKit/Keyframing/MotionBlurSample.h"
#include "OmniraKit/Keyframing/PlayerSourceDelegate.h"
#include "OmniraKit/Keyframing/PresentationClock.h"
#include "OmniraKit/Keyframing/RenderKeyframe.h"
#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"
#include "platform/media/Timebase.h"

inline constexpr std::string_view kKeyframingPlayerErrorDomain = "KeyframingPlayer";

class KeyframingPlayer : public PresentationClock {
 public:
  using Moments = std::vector<std::shared_ptr<CocoaMoment>>;

  // From media times: aspect code 3 (not vertical) and stabilization 4 unless given. The clock
  // stands at `currentTime` with `currentRate`; the player does not count as playing.
  static std::shared_ptr<KeyframingPlayer> initWithStartTime(const Time& startTime, const Time& endTime,
                                                             const Time& currentTime, float currentRate);
  static std::shared_ptr<KeyframingPlayer> initWithStartTime(const Time& startTime, const Time& endTime,
                                                             const Time& currentTime, float currentRate,
                                                             KeyframingAspectRatio aspectRatio);
  static std::shared_ptr<KeyframingPlayer> initWithStartTime(const Time& startTime, const Time& endTime,
                                                             const Time& currentTime, float currentRate,
                                                             KeyframingAspectRatio aspectRatio,
                                                             uint64_t stabilizationState);
  // From a saved state blob; null for empty data or a state the engine refuses.
  static std::shared_ptr<KeyframingPlayer> initWithStateData(platform::ByteView stateData);
  static std::shared_ptr<KeyframingPlayer> initWithStateData(platform::ByteView stateData, const Time& currentTime,
                                                             float currentRate);
  // For a still photo: every time zero, the clock stopped at zero.
  static std::shared_ptr<KeyframingPlayer> initForPhotoWithKeyframingAspectRatio(KeyframingAspectRatio aspectRatio,
                                                                                uint64_t stabilizationState);
  static std::shared_ptr<KeyframingPlayer> initForPhotoWithStateData(platform::ByteView stateData);
  ~KeyframingPlayer() override;
  KeyframingPlayer(const KeyframingPlayer&) = delete;
  KeyframingPlayer& operator=(const KeyframingPlayer&) = delete;

  // Class-level conversions.
  static KeyframingTime engineTimeFromCMTime(const Time& time);
  static Time CMTimeFromEngineTime(KeyframingTime time);
  static Time CMTimeFromProtobufTime(int64_t microseconds);
  static KeyframeEasing engineEasingFromCocoaEasing(uint64_t easing);
  static uint64_t cocoaEasingFromEngineEasing(int32_t easing);
  static int engineStabilizationFromCocoaStabilization(uint64_t state);
  static uint64_t cocoaStabilizationFromEngineStabilization(int state);
  // (width, height): 1 → 1:1, 2 → 4:3, 3 and 4 → 16:9, 5 and 6 → 5:4, others 16:9; swapped when
  // vertical.
  static std::pair<uint32_t, uint32_t> engineAspectRatioFromKeyframingAspectRatio(KeyframingAspectRatio aspectRatio);
  static Quat::Quaternion engineQuatFromGLKMatrix(const platform::GLKMatrix4& matrix);

  // Playback beyond the clock's own: frame steps and the delegate's chase reports. Moves by
  // `count` frames at `frameRate` (29.97003 when not above 0) and answers the new time.
  Time stepByCount(int64_t count, float frameRate);
  void endOfSeek() override;
  void trySeekToChaseTime();

  // End of playback.
  void updateEndTime(const Time& time);
  void updateEndTimeTriggerWithTime(const Time& time);

  // Time mapping.
  Time mediaTimeForCurrentTime() const;
  KeyframingMediaTime mediaTimeForTime(const Time& time) const override;
  Time totalTimeExtended() const;
  Time playableSectionDuration() const;
  Time playableSectionStartTime() const;
  bool insideSection() const;
  bool isPresentationTimeInsideSection(const Time& time) const;

  // Trim.
  void trimTimeUpdated(const Time& time, bool forTrimStart);
  void trimTimesCleared();
  void trimTimesClearedWithoutEngineUpdate();
  void updateTimeInternal(const Time& time, bool forTrimStart);
  bool validTrimRange() const;

  // Settings: stored and passed to the engine.
  void setKeyframingAspectRatio(KeyframingAspectRatio aspectRatio);
  void setZVMFStabilizationState(uint64_t state);

  // Initial state.
  void processInitialState(const KeyframingEngineStateDto& state);
  // The timeline's initial state once; null afterwards and for players made from media times.
  std::shared_ptr<CocoaKeyframingState> getAndClearInitialState();

  // Edits that answer with a result object. Those taking a keyframe or moment answer null, and
  // do nothing, for null.
  std::shared_ptr<CocoaKeyframingModificationResult> addKeyframeAtPresentationTime(
      const Time& time, float fov, const platform::GLKMatrix4& cameraRotation);
  std::shared_ptr<CocoaKeyframingModificationResult> deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  std::shared_ptr<CocoaKeyframingModificationResult> updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled);
  std::shared_ptr<CocoaKeyframingModificationResult> addMomentForTimeRange(const platform::media::TimeRange& range);
  std::shared_ptr<CocoaKeyframingModificationResult> updateMoment(const std::shared_ptr<CocoaMoment>& moment,
                                                                  const Time& newDuration);
  std::shared_ptr<CocoaKeyframingModificationResult> deleteMoment(const std::shared_ptr<CocoaMoment>& moment);

  // Edits that answer true or false; a refusal fills `error` (domain "KeyframingPlayer", code
  // 101, the engine's text) when given. A null keyframe answers false with no error.
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, float fov,
                      const platform::GLKMatrix4& cameraRotation, platform::ErrorPtr* error);
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing, platform::ErrorPtr* error);
  bool updateAllKeyframeTransitionsToEasing(uint64_t easing, platform::ErrorPtr* error);
  bool updateKeyframeMotionBlur(const std::shared_ptr<CocoaKeyframe>& keyframe, bool motionBlurEnabled,
                                float motionBlurShutterAngle, platform::ErrorPtr* error);
  bool updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float angle, platform::ErrorPtr* error);
  bool updateEasing(uint64_t easing, const Time& presentationTime, platform::ErrorPtr* error);

  // Queries.
  uint64_t easingForPresentationTime(const Time& time) const;
  bool isMotionBlurActiveHonoringTrimRange(bool honourTrimRange) const;
  uint32_t numberOfKeyframes() const;
  // In chain order, over timescale 1,000,000; absent without keyframes.
  std::optional<std::vector<Time>> getKeyframeTimes() const;
  std::shared_ptr<RenderKeyframe> keyframeAnimationPositionForTime(const Time& time) const;
  static float fractionalPositionOfTime(const Time& time, const platform::media::TimeRange& range);
  static void logRotation(const platform::GLKMatrix4& rotation);
  void clearAll();

  // State output. Reading never clears the unsaved-changes flag; only taking the state blob
  // does.
  std::optional<platform::Bytes> getCurrentStateData();
  bool hasChangesSinceLastStatePull() const;
  bool isCurrentStateInitial() const;
  // The engine's moments in time order, unarmed; absent when there are none.
  std::optional<Moments> allMomentsInOrder();

  // Motion blur.
  static Time motionBlurTimeOffsetGivenMotionBlurShutterAngle(float angle, int sampleCount, float frameRate);
  // `desiredSampleCount` views spread around `frameTime` (the main view alone when the shutter
  // angle gives no spread or fewer than 3 are asked for), re-oriented onto the camera's view
  // unless `reorientToKeyframeData`; empty, with a count of 0, when they cannot all be made.
  std::vector<MotionBlurSample> motionBlurKeyframeRenderAtTime(const Time& frameTime, float frameRate,
                                                               const RenderKeyframe& mainRenderKeyframe,
                                                               int desiredSampleCount, int* sampleCountInPunchSample,
                                                               bool reorientToKeyframeData, float cameraFov,
                                                               const platform::GLKMatrix4& cameraRotation) const;

  // Internal steps of the edits.
  std::shared_ptr<CocoaKeyframingModificationResult> processModificationResult(KeyframingEngine::ResultPtr result);
  void addMomentInternalFromChange(const MomentChange& change);
  void deleteMomentInternalFromChange(const MomentChange& change);
  void updateMomentInternalFromChange(const MomentChange& change);
  bool checkTrimRange();
  void checkEndTime();

  // Properties. The setters only store: setEndTime does not re-arm the end trigger, updateEndTime
  // does.
  bool stepSeeking() const { return stepSeeking_; }
  const Time& startTime() const { return startTime_; }
  void setStartTime(const Time& time) { startTime_ = time; }
  const Time& originalEndTime() const { return originalEndTime_; }
  void setOriginalEndTime(const Time& time) { originalEndTime_ = time; }
  void setEndTime(const Time& time) { endTime_ = time; }
  const std::shared_ptr<CocoaKeyframe>& startingKeyframe() const { return startingKeyframe_; }
  void setStartingKeyframe(std::shared_ptr<CocoaKeyframe> keyframe) { startingKeyframe_ = std::move(keyframe); }
  KeyframingEngine* engine() const { return engine_.get(); }
  const std::optional<Moments>& moments() const { return moments_; }
  KeyframingAspectRatio keyframingAspectRatio() const { return keyframingAspectRatio_; }
  uint64_t stabilizationState() const { return stabilizationState_; }
  void setStabilizationState(uint64_t state) { stabilizationState_ = state; }
  const Time& trimTimeStart() const { return trimTimeStart_; }
  void setTrimTimeStart(const Time& time) { trimTimeStart_ = time; }
  const Time& trimTimeEnd() const { return trimTimeEnd_; }
  void setTrimTimeEnd(const Time& time) { trimTimeEnd_ = time; }
  bool photoSource() const { return photoSource_; }
  void setPhotoSource(bool photo) { photoSource_ = photo; }

  // The media player's end: paused at the media time of the trim end, or of the end.
  void endTriggerFired() override;

 private:
  KeyframingPlayer() = default;
  static std::shared_ptr<KeyframingPlayer> fromMediaTimes(const Time& startTime, const Time& endTime,
                                                          const Time& currentTime, float currentRate,
                                                          KeyframingAspectRatio aspectRatio,
                                                          uint64_t stabilizationState, bool photo);
  static std::shared_ptr<KeyframingPlayer> fromStateData(platform::ByteView stateData, const Time& currentTime,
                                                         float currentRate, bool photo);
  void setClock(const Time& time, float rate);
  std::shared_ptr<KeyframingPlayer> self() { return std::static_pointer_cast<KeyframingPlayer>(shared_from_this()); }
  // A YES/NO edit's answer: true, or false with the error filled when asked for.
  static bool answer(const KeyframingEngine::EditAnswer& result, platform::ErrorPtr* error);
  std::shared_ptr<CocoaMoment> armedMoment(uint32_t key) const;

  bool stepSeeking_ = false;
  Time startTime_;
  Time originalEndTime_;
  std::shared_ptr<CocoaKeyframe> startingKeyframe_;
  std::unique_ptr<KeyframingEngine> engine_;
  std::optional<Moments> moments_;
  KeyframingAspectRatio keyframingAspectRatio_;
  uint64_t stabilizationState_ = 0;
  std::shared_ptr<CocoaKeyframingState> cocoaState_;
  Time trimTimeStart_;
  Time trimTimeEnd_;
  bool photoSource_ = false;
  // Changes the moment listing saw in the engine and so took off the engine's own flag: they stay
  // unsaved until the state blob is taken.
  bool changesSeenByListing_ = false;
};
