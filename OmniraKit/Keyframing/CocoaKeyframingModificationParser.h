#pragma once
// Turns a modification result's change records into the lists the keyframe timeline updates
// from: added, deleted and updated keyframes and moments (absent when empty), the new end time
// (absent unless it changed) and the trim change with its new range (invalid when the edit
// removed the trim). Filled once when made; read-only afterwards. One thread at a time.
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "lib-keyframingEngine/src/KeyframeChange.h"
#include "lib-keyframingEngine/src/MomentChange.h"
#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

class CocoaKeyframingModificationParser {
 public:
  using Keyframes = std::vector<std::shared_ptr<CocoaKeyframe>>;
  using Moments = std::vector<std::shared_ptr<CocoaMoment>>;

  CocoaKeyframingModificationParser() = default;
  // A null result, or one that holds an error, leaves the parser empty.
  explicit CocoaKeyframingModificationParser(const std::shared_ptr<CocoaKeyframingModificationResult>& result) {
    parseModificationResult(result);
  }

  void parseModificationResult(const std::shared_ptr<CocoaKeyframingModificationResult>& result);
  void addKeyframeFromChange(const KeyframeChange& change);
  void deleteKeyframeFromChange(const KeyframeChange& change);
  void updateKeyframeFromChange(const KeyframeChange& change);
  void addMomentFromChange(const MomentChange& change);
  void deleteMomentFromChange(const MomentChange& change);
  void updateMomentFromChange(const MomentChange& change);

  static platform::media::Time CMTimeFromEngineTime(KeyframingTime time);
  static uint64_t cocoaEasingFromEngineEasing(int32_t easing);
  static platform::GLKMatrix4 GLKRotationMatrixFromEngineRotationMatrix(const float (&rotation)[9]);
  static platform::GLKQuaternion GLKQuaternionFromEngineQuaternion(const Quat::Quaternion& q);

  const std::optional<Keyframes>& addedKeyframes() const { return addedKeyframes_; }
  const std::optional<Keyframes>& deletedKeyframes() const { return deletedKeyframes_; }
  const std::optional<Keyframes>& updatedKeyframes() const { return updatedKeyframes_; }
  const std::optional<Moments>& addedMoments() const { return addedMoments_; }
  const std::optional<Moments>& deletedMoments() const { return deletedMoments_; }
  const std::optional<Moments>& updatedMoments() const { return updatedMoments_; }
  const std::optional<platform::media::Time>& updatedEndTime() const { return updatedEndTime_; }
  bool trimTimeChange() const { return trimTimeChange_; }
  const platform::media::TimeRange& trimTimeRange() const { return trimTimeRange_; }

 private:
  static std::shared_ptr<CocoaKeyframe> keyframeFrom(const KeyframeChange& change);
  static std::shared_ptr<CocoaMoment> momentFrom(const MomentChange& change);
  template <class List, class Item>
  static void append(std::optional<List>& list, Item item) {
    if (!list) list.emplace();
    list->push_back(std::move(item));
  }

  std::optional<Keyframes> addedKeyframes_;
  std::optional<Keyframes> deletedKeyframes_;
  std::optional<Keyframes> updatedKeyframes_;
  std::optional<Moments> addedMoments_;
  std::optional<Moments> deletedMoments_;
  std::optional<Moments> updatedMoments_;
  std::optional<platform::media::Time> updatedEndTime_;
  bool trimTimeChange_ = false;
  // All zero: not a valid range.
  platform::media::TimeRange trimTimeRange_;
};
