/*
 * Collects a restored timeline piece by piece: keyframes and moments are appended in call order,
 * and times are stored one by one. Nothing is checked, sorted or matched against the rest, so the
 * builder answers for order and consistency. Readers get references into this object, which stay
 * usable only while it lives.
 */
#pragma once
// The keyframes, moments and times of a restored state blob, built once by the keyframing player
// and handed once to the keyframe timeline. Lists are absent until their first element; the
// trim times are absent when the state has no trim. One thread at a time.
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "platform/media/Time.h"

class CocoaKeyframingState {
 public:
  using Keyframes = std::vector<std::shared_ptr<CocoaKeyframe>>;
  using Moments = std::vector<std::shared_ptr<CocoaMoment>>;

  // Creates the list on first use, so a reader must test for presence before iterating. Duplicate
  // keys are kept as separate entries.
  void addKeyframe(std::shared_ptr<CocoaKeyframe> keyframe) {
    if (!keyframes_) keyframes_.emplace();
    keyframes_->push_back(std::move(keyframe));
  }
  void addMoment(std::shared_ptr<CocoaMoment> moment) {
    if (!moments_) moments_.emplace();
    moments_->push_back(std::move(moment));
  }
  // Unlike the matching setter, this takes a plain time, so it can fill or replace the value but
  // never clear it.
  void createStartTime(const platform::media::Time& time) { startTime_ = time; }
  void createOriginalEndTime(const platform::media::Time& time) { originalEndTime_ = time; }
  void createEndTime(const platform::media::Time& time) { endTime_ = time; }
  void createTrimStartTime(const platform::media::Time& time) { trimStartTime_ = time; }
  void createTrimEndTime(const platform::media::Time& time) { trimEndTime_ = time; }

  const std::optional<Keyframes>& keyframes() const { return keyframes_; }
  // Replaces the whole list. An empty vector passed here counts as present, unlike a list that was
  // never filled.
  void setKeyframes(std::optional<Keyframes> keyframes) { keyframes_ = std::move(keyframes); }
  const std::optional<Moments>& moments() const { return moments_; }
  void setMoments(std::optional<Moments> moments) { moments_ = std::move(moments); }
  const std::optional<platform::media::Time>& startTime() const { return startTime_; }
  void setStartTime(std::optional<platform::media::Time> time) { startTime_ = time; }
  const std::optional<platform::media::Time>& originalEndTime() const { return originalEndTime_; }
  void setOriginalEndTime(std::optional<platform::media::Time> time) { originalEndTime_ = time; }
  const std::optional<platform::media::Time>& endTime() const { return endTime_; }
  void setEndTime(std::optional<platform::media::Time> time) { endTime_ = time; }
  const std::optional<platform::media::Time>& trimStartTime() const { return trimStartTime_; }
  const std::optional<platform::media::Time>& trimEndTime() const { return trimEndTime_; }

 private:
  std::optional<Keyframes> keyframes_;
  std::optional<Moments> moments_;
  std::optional<platform::media::Time> startTime_;
  std::optional<platform::media::Time> originalEndTime_;
  std::optional<platform::media::Time> endTime_;
  // The two trim times are set separately, and nothing here ensures that both are present.
  std::optional<platform::media::Time> trimStartTime_;
  std::optional<platform::media::Time> trimEndTime_;
};
