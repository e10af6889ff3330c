// The keyframing player's edits, state output, interpolated view and motion-blur samples.
#include <algorithm>
#include <cmath>

#include "OmniraKit/Keyframing/KeyframingConversions.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "platform/foundation/SystemLog.h"

using platform::media::Time;
using platform::media::TimeRange;

// ---- Edits that answer with a result ----------------------------------------------------------

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::addKeyframeAtPresentationTime(
    const Time& time, float fov, const platform::GLKMatrix4& cameraRotation) {
  // A new keyframe starts with the quadratic ease in and out, motion blur off and a shutter angle
  // of 180, the same angle processInitialState assumes when a saved keyframe has none.
  return processModificationResult(engine_->addKeyframe(engineTimeFromCMTime(time), fov,
                                                        engineQuatFromGLKMatrix(cameraRotation), EaseInOutQuad, false,
                                                        180.0f));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::deleteKeyframe(
    const std::shared_ptr<CocoaKeyframe>& keyframe) {
  // Null in gives null out, which is also the answer when the engine returns no result, so callers
  // check the pointer before they read it.
  if (!keyframe) return nullptr;
  return processModificationResult(engine_->deleteKeyframe(keyframe->keyframeKey()));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::updateAllKeyframeTransitionsToMotionBlurEnabled(
    bool enabled) {
  return processModificationResult(engine_->updateAllKeyframeTransitionsToMotionBlurEnabled(enabled));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::addMomentForTimeRange(const TimeRange& range) {
  // Start and duration are converted separately, so each is rounded to a whole microsecond on its
  // own.
  return processModificationResult(
      engine_->addMoment(engineTimeFromCMTime(range.start), engineTimeFromCMTime(range.duration)));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::updateMoment(
    const std::shared_ptr<CocoaMoment>& moment, const Time& newDuration) {
  if (!moment) return nullptr;
  // Only the key is taken from the moment passed in. A copy from allMomentsInOrder or from the
  // initial state therefore works as well as an armed one.
  return processModificationResult(engine_->updateMoment(moment->momentKey(), engineTimeFromCMTime(newDuration)));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::deleteMoment(
    const std::shared_ptr<CocoaMoment>& moment) {
  if (!moment) return nullptr;
  return processModificationResult(engine_->deleteMoment(moment->momentKey()));
}

std::shared_ptr<CocoaKeyframingModificationResult> KeyframingPlayer::processModificationResult(
    KeyframingEngine::ResultPtr result) {
  if (!result) return nullptr;
  // Read now, because the move below leaves result empty.
  const bool failed = result->failed;
  // The moment records are read after the wrapper took the result; a failed one it dropped.
  auto wrapper = CocoaKeyframingModificationResult::initWithModificationResult(std::move(result));
  // A failed edit leaves the armed moments, the trim range and the end time as they were; the
  // caller still gets the wrapper and can see the failure there.
  if (failed) return wrapper;
  const KeyframingModificationResult& r = *wrapper->internalModificationResult();
  // Brings the armed moments in line with what the engine has already done. One edit may carry
  // several changes, and they are applied in the engine's order.
  for (const MomentChange& change : r.momentChanges) {
    switch (change.changeType) {
      case KeyframingChangeType::Added: addMomentInternalFromChange(change); break;
      case KeyframingChangeType::Deleted: deleteMomentInternalFromChange(change); break;
      case KeyframingChangeType::Updated: updateMomentInternalFromChange(change); break;
      default: break;
    }
  }
  // Trim range and end time are compared with the engine's only after a moment change, so edits
  // that touch just keyframes leave the end trigger alone.
  if (!r.momentChanges.empty()) {
    if (checkTrimRange()) wrapper->setChangedTrimRangeWithStart(trimTimeStart_, trimTimeEnd_);
    checkEndTime();
  }
  return wrapper;
}

void KeyframingPlayer::addMomentInternalFromChange(const MomentChange& change) {
  // The list comes into being with the first moment. Deleting the last one leaves it present but
  // empty; clearAll takes it away again.
  if (!moments_) moments_.emplace();
  auto moment = CocoaMoment::initWithMomentKey(change.key, change.previousKey, change.nextKey,
                                               CMTimeFromEngineTime(change.presentationTime),
                                               CMTimeFromEngineTime(change.mediaTime),
                                               CMTimeFromEngineTime(change.duration));
  // The delegate is set before arming, so a trigger that fires at once already has a receiver.
  // Without a clock the moment is kept unarmed.
  if (timebase_) {
    moment->setDelegate(self());
    moment->triggerEventWithTimebase(timebase_);
  }
  // The list is in order of arrival, and the previous and next keys of the moments already in it
  // are not adjusted here. For timeline order use allMomentsInOrder, which follows the keys in the
  // engine's state.
  moments_->push_back(std::move(moment));
}

void KeyframingPlayer::deleteMomentInternalFromChange(const MomentChange& change) {
  // A key that is not held is ignored, both here and in the update below.
  if (!moments_) return;
  const auto it = std::find_if(moments_->begin(), moments_->end(),
                               [&](const auto& m) { return m->momentKey() == change.key; });
  if (it == moments_->end()) return;
  // Silenced here, not only when released: the timeline may still hold the object.
  (*it)->disarm();
  moments_->erase(it);
}

void KeyframingPlayer::updateMomentInternalFromChange(const MomentChange& change) {
  // The held object is changed in place and not replaced, so it keeps its delegate and stays the
  // same object for anyone else who holds it.
  if (const auto moment = armedMoment(change.key))
    moment->updatePresentationTime(CMTimeFromEngineTime(change.presentationTime),
                                   CMTimeFromEngineTime(change.mediaTime), CMTimeFromEngineTime(change.duration));
}

std::shared_ptr<CocoaMoment> KeyframingPlayer::armedMoment(uint32_t key) const {
  if (!moments_) return nullptr;
  const auto it = std::find_if(moments_->begin(), moments_->end(), [&](const auto& m) { return m->momentKey() == key; });
  return it == moments_->end() ? nullptr : *it;
}

bool KeyframingPlayer::checkTrimRange() {
  // The engine has already dropped its range, so the player drops only its own copy. This counts
  // as no change, and the modification result then carries no trim range.
  if (!engine_->validTrimRange()) {
    if (trimTimeStart_.isValid() || trimTimeEnd_.isValid()) trimTimesClearedWithoutEngineUpdate();
    return false;
  }
  const auto [engineStart, engineEnd] = engine_->getTrimRange();
  const Time start = CMTimeFromEngineTime(engineStart);
  const Time end = CMTimeFromEngineTime(engineEnd);
  bool changed = false;
  // An edge that already matches is skipped; in particular the end trigger is armed again only
  // when the trim end differs.
  if (trimTimeStart_ != start) {
    updateTimeInternal(start, true);
    changed = true;
  }
  if (trimTimeEnd_ != end) {
    updateTimeInternal(end, false);
    changed = true;
  }
  return changed;
}

void KeyframingPlayer::checkEndTime() {
  const Time end = CMTimeFromEngineTime(engine_->getEndTime());
  // An unchanged end returns early and leaves the trigger where it stands.
  if (endTime_ == end) return;
  endTime_ = end;
  // A trim end may not lie beyond the timeline. With the trim end at 12 s, a new end of 15 s
  // changes only endTime_, while a new end of 10 s pulls the trim end to 10 s and moves the
  // trigger there.
  if (trimTimeEnd_.isValid()) {
    if (endTime_ >= trimTimeEnd_) return;  // the trigger stays at the trim end
    trimTimeEnd_ = endTime_;
  }
  updateEndTimeTriggerWithTime(endTime_);
}

// ---- Edits that answer true or false ----------------------------------------------------------

bool KeyframingPlayer::answer(const KeyframingEngine::EditAnswer& result, platform::ErrorPtr* error) {
  // On success *error is not written, so callers go by the return value and not by the error
  // pointer.
  if (result.first) return true;
  // The caller may pass no error pointer. The engine's text may be null as well, and becomes an
  // empty string because a string view cannot be built from a null pointer.
  if (error)
    *error = KeyframingConversions::errorWithDescription(kKeyframingPlayerErrorDomain, kKeyframingRefusalErrorCode,
                                                         result.second ? result.second : "");
  return false;
}

bool KeyframingPlayer::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, float fov,
                                      const platform::GLKMatrix4& cameraRotation, platform::ErrorPtr* error) {
  // A null keyframe answers false before the engine is asked and leaves *error untouched; the
  // other two keyframe edits below do the same.
  if (!keyframe) return false;
  return answer(engine_->updateKeyframe(keyframe->keyframeKey(), fov, engineQuatFromGLKMatrix(cameraRotation)), error);
}

bool KeyframingPlayer::updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing,
                                      platform::ErrorPtr* error) {
  if (!keyframe) return false;
  // An easing number outside 1 to 13 is not refused: 40, for example, reaches the engine as the
  // jump cut.
  return answer(engine_->updateKeyframe(keyframe->keyframeKey(), engineEasingFromCocoaEasing(easing)), error);
}

bool KeyframingPlayer::updateAllKeyframeTransitionsToEasing(uint64_t easing, platform::ErrorPtr* error) {
  return answer(engine_->updateAllKeyframeTransitionsToEasing(engineEasingFromCocoaEasing(easing)), error);
}

bool KeyframingPlayer::updateKeyframeMotionBlur(const std::shared_ptr<CocoaKeyframe>& keyframe,
                                                bool motionBlurEnabled, float motionBlurShutterAngle,
                                                platform::ErrorPtr* error) {
  if (!keyframe) return false;
  return answer(engine_->updateKeyframeMotionBlur(keyframe->keyframeKey(), motionBlurEnabled, motionBlurShutterAngle),
                error);
}

bool KeyframingPlayer::updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float angle,
                                                                                   platform::ErrorPtr* error) {
  return answer(engine_->updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(angle), error);
}

bool KeyframingPlayer::updateEasing(uint64_t easing, const Time& presentationTime, platform::ErrorPtr* error) {
  return answer(engine_->updateEasingForPresentationTime(engineEasingFromCocoaEasing(easing),
                                                         engineTimeFromCMTime(presentationTime)),
                error);
}

// ---- Queries ----------------------------------------------------------------------------------

uint64_t KeyframingPlayer::easingForPresentationTime(const Time& time) const {
  // 0 stands for the jump cut and also for any engine number outside 1 to 13.
  return cocoaEasingFromEngineEasing(engine_->easingForPresentationTime(engineTimeFromCMTime(time)));
}

bool KeyframingPlayer::isMotionBlurActiveHonoringTrimRange(bool honourTrimRange) const {
  return engine_->isMotionBlurActive(honourTrimRange);
}

uint32_t KeyframingPlayer::numberOfKeyframes() const { return static_cast<uint32_t>(engine_->getNumberOfKeyframes()); }

std::optional<std::vector<Time>> KeyframingPlayer::getKeyframeTimes() const {
  const auto times = engine_->getKeyframeTimes();
  // No keyframes is reported as no value, so a returned list has at least one time.
  if (times.empty()) return std::nullopt;
  std::vector<Time> answer;
  answer.reserve(times.size());
  for (const KeyframingTime t : times) answer.push_back(CMTimeFromEngineTime(t));
  return answer;
}

std::shared_ptr<RenderKeyframe> KeyframingPlayer::keyframeAnimationPositionForTime(const Time& time) const {
  auto keyframe = engine_->keyframeAnimationPositionForTime(engineTimeFromCMTime(time));
  if (!keyframe) return nullptr;
  return RenderKeyframe::initWithKeyframe(std::move(keyframe));
}

float KeyframingPlayer::fractionalPositionOfTime(const Time& time, const TimeRange& range) {
  return KeyframingConversions::fractionalPositionOfTime(time, range);
}

void KeyframingPlayer::logRotation(const platform::GLKMatrix4& rotation) {
  platform::SystemLog::write("OmniraKit", "KeyframingPlayer", platform::LogType::Debug,
                             KeyframingConversions::rotationDescription(rotation));
}

void KeyframingPlayer::clearAll() {
  // Clears the engine first, then the player's own copies of its state.
  engine_->clearAll();
  if (moments_)
    for (const auto& m : *moments_) m->disarm();
  // Disarmed above and not just released, since other holders may keep the objects alive with
  // their triggers still on the clock.
  moments_.reset();
  trimTimesCleared();
  // Comes last because trimTimesCleared puts the trigger at the current endTime_. If moments had
  // stretched a 10 s clip to 12 s, the trigger goes to 12 s there and back to 10 s here.
  updateEndTime(originalEndTime_);
}

// ---- State output -----------------------------------------------------------------------------

std::optional<platform::Bytes> KeyframingPlayer::getCurrentStateData() {
  if (!engine_) return std::nullopt;
  // This pull is the save point. Taking the state clears the engine's changed flag and the next
  // line clears the player's, so hasChangesSinceLastStatePull answers false until something
  // changes again.
  const auto state = engine_->currentEngineState();
  changesSeenByListing_ = false;
  const size_t size = state->ByteSizeLong();
  if (size == 0) return std::nullopt;
  // Sized to the exact encoded length, which is what the serializer needs and fills.
  platform::Bytes bytes(size);
  if (!state->SerializeToArray(bytes.data(), static_cast<int>(size))) return std::nullopt;
  return bytes;
}

bool KeyframingPlayer::hasChangesSinceLastStatePull() const {
  if (!engine_) return false;
  // The second flag stands for edits whose engine flag a listing has already used up.
  return engine_->stateChanged() || changesSeenByListing_;
}

bool KeyframingPlayer::isCurrentStateInitial() const { return engine_ ? engine_->isCurrentStateInitial() : true; }

std::optional<KeyframingPlayer::Moments> KeyframingPlayer::allMomentsInOrder() {
  if (!engine_) return std::nullopt;
  // Taking the engine's state clears its changed flag; a listing is no save, so the changes it
  // saw are kept as unsaved.
  changesSeenByListing_ = changesSeenByListing_ || engine_->stateChanged();
  const auto state = engine_->currentEngineState();
  if (state->ByteSizeLong() == 0 || state->moments_size() == 0) return std::nullopt;
  Moments collected;
  std::shared_ptr<CocoaMoment> head;
  for (const MomentDto& m : state->moments()) {
    // A record without all six fields is skipped, which also cuts the chain at that place: with
    // keys 1, 2, 3 in a row and 2 incomplete, only moment 1 is listed.
    if (!m.has_key() || !m.has_presentationtime() || !m.has_mediatime() || !m.has_duration() || !m.has_previouskey() ||
        !m.has_nextkey())
      continue;
    // These are new objects with no delegate and no triggers, so callers can keep or drop them
    // without touching the armed ones in moments_.
    auto moment = CocoaMoment::initWithMomentKey(m.key(), m.previouskey(), m.nextkey(),
                                                 CMTimeFromProtobufTime(m.presentationtime()),
                                                 CMTimeFromProtobufTime(m.mediatime()),
                                                 CMTimeFromProtobufTime(m.duration()));
    // A previous key of 0 marks the start of the chain; if several records have it, the last one
    // read is taken.
    if (moment->previousKey() == 0) head = moment;
    collected.push_back(std::move(moment));
  }
  // Without a start there is no order to follow, so nothing is returned even though records were
  // read.
  if (!head) return std::nullopt;
  Moments ordered{head};
  // Each moment is taken at most once, so a chain that loops back ends the walk.
  while (ordered.size() < collected.size()) {
    const uint32_t next = ordered.back()->nextKey();
    // Key 0 means no successor, the regular end of the chain.
    if (next == 0) break;
    const auto it = std::find_if(collected.begin(), collected.end(), [&](const auto& m) { return m->momentKey() == next; });
    if (it == collected.end()) break;
    ordered.push_back(*it);
  }
  return ordered;
}

// ---- Motion blur ------------------------------------------------------------------------------

Time KeyframingPlayer::motionBlurTimeOffsetGivenMotionBlurShutterAngle(float angle, int sampleCount, float frameRate) {
  // Fewer than 3 samples have no neighbours to spread: no offset (and no division by zero).
  const int half = (sampleCount - 1) / 2;
  if (half <= 0) return Time::zero();
  // The share of a frame between two neighbouring samples. For 180 degrees and 9 samples, half is
  // 4 and the step 0.5 / 4 = 0.125, so the outermost samples lie half a frame before and after the
  // centre.
  const float step = static_cast<float>(static_cast<double>(angle) / 360.0 / static_cast<float>(half));
  // Written as a negated comparison so that a NaN angle is caught together with zero and negative
  // ones.
  if (!(step > 0)) return Time::zero();
  // Without a usable frame rate a frame counts as 1/60 s.
  const float frameDuration = frameRate > 0 ? 1.0f / frameRate : 0.016666668f;
  // The step is often a fraction of a millisecond, so it is kept in nanoseconds: 0.125 of a frame
  // at 30 frames per second is about 4,166,667.
  return Time::makeWithSeconds(frameDuration * step, 1000000000);
}

std::vector<MotionBlurSample> KeyframingPlayer::motionBlurKeyframeRenderAtTime(
    const Time& frameTime, float frameRate, const RenderKeyframe& mainRenderKeyframe, int desiredSampleCount,
    int* sampleCountInPunchSample, bool reorientToKeyframeData, float cameraFov,
    const platform::GLKMatrix4& cameraRotation) const {
  // Failure looks the same on each path: an empty list and a count of 0, so the two cannot
  // disagree.
  const auto fail = [&] {
    if (sampleCountInPunchSample) *sampleCountInPunchSample = 0;
    return std::vector<MotionBlurSample>{};
  };
  if (desiredSampleCount < 1) return fail();
  const Time offset = motionBlurTimeOffsetGivenMotionBlurShutterAngle(mainRenderKeyframe.motionBlurShutterAngle(),
                                                                      desiredSampleCount, frameRate);
  struct View {
    platform::GLKMatrix4 rotation;
    float fov;
  };
  std::vector<View> views;
  size_t expected = static_cast<size_t>(desiredSampleCount);
  // No offset means no blur to spread. The main keyframe alone is used without asking the engine,
  // and one sample is expected whatever number was desired.
  if (offset <= Time::zero()) {
    views.push_back({mainRenderKeyframe.cameraRotation(), mainRenderKeyframe.fov()});
    expected = 1;
  } else {
    // Integer division drops the fraction toward zero: 9 samples run from -4 to 4, while 8 run
    // from -3 to 4, with one more after the frame than before it.
    const int first = (1 - desiredSampleCount) / 2;
    views.reserve(expected);
    for (int i = 0; i < desiredSampleCount; ++i) {
      Time t = frameTime + offset * (first + i);
      // Samples outside the timeline repeat the view at its nearer end.
      if (t < startTime_) t = startTime_;
      if (t > endTime_) t = endTime_;
      const auto view = keyframeAnimationPositionForTime(t);
      // Stopping early leaves too few views, which the count check further down turns into a
      // failure.
      if (!view) break;
      views.push_back({view->cameraRotation(), view->fov()});
    }
  }

  platform::GLKMatrix4 adjust = platform::GLKMatrix4Identity;
  float fovDelta = 0;
  // The caller's own camera is to stay in charge here. The views are shifted as a group so that
  // the main keyframe's view falls on the given camera, and the others keep their distance from
  // it.
  if (!reorientToKeyframeData) {
    bool invertible = false;
    const platform::GLKMatrix4 inverse = platform::GLKMatrix4Invert(mainRenderKeyframe.cameraRotation(), &invertible);
    // Multiplied by the main rotation, this gives exactly cameraRotation. If the main rotation has
    // no inverse, adjust stays the identity and the samples keep their own rotation.
    if (invertible) adjust = platform::GLKMatrix4Multiply(cameraRotation, inverse);
    // With a camera at 90 and the main keyframe at 80 the shift is 10, so a sample at 82 comes out
    // as 92.
    fovDelta = cameraFov - mainRenderKeyframe.fov();
  }
  // A partly filled set is refused as a whole, so a returned list has the expected length.
  if (views.size() != expected) return fail();

  std::vector<MotionBlurSample> samples;
  samples.reserve(expected);
  for (const View& view : views) {
    platform::GLKMatrix4 r = view.rotation;
    // On the left, the same side as in adjust, or the main view would no longer land on the
    // camera.
    if (!reorientToKeyframeData) r = platform::GLKMatrix4Multiply(adjust, r);
    if (keyframingAspectRatio_.vertical) {
      // A quarter turn about the view axis (−90° about z, applied on the right).
      platform::GLKMatrix4 turned = r;
      for (int row = 0; row < 4; ++row) {
        // The new first column is the old second one negated, and the new second is the old first.
        // Both are read from r, because turned has lost its old first column by the time the
        // second is written.
        turned.at(0, row) = -r.at(1, row);
        turned.at(1, row) = r.at(0, row);
      }
      r = turned;
    }
    samples.push_back({r, view.fov + fovDelta});
  }
  if (sampleCountInPunchSample) *sampleCountInPunchSample = static_cast<int>(samples.size());
  return samples;
}
