/*
 * Sorts the engine's change records by kind into keyframe and moment lists, converting each record
 * to its media-side object. One parse call walks the keyframe records, then the moment records,
 * and last takes over the end time and the trim range. Times and easings pass through the shared
 * conversions. The lists grow with each parse while the trim fields are overwritten, so one
 * instance serves one result.
 */
#include "OmniraKit/Keyframing/CocoaKeyframingModificationParser.h"

#include "OmniraKit/Keyframing/KeyframingConversions.h"

using platform::media::Time;
using platform::media::TimeRange;

void CocoaKeyframingModificationParser::parseModificationResult(
    const std::shared_ptr<CocoaKeyframingModificationResult>& result) {
  // A result holding an error has no internal result, so it ends here with the lists absent and
  // the trim flag false.
  if (!result || !result->internalModificationResult()) return;
  // Borrowed from the result, which must stay alive and keep its internal result during the loops.
  const KeyframingModificationResult& r = *result->internalModificationResult();
  // Engine order survives within a list but not between lists: a key added and then deleted
  // appears in both.
  for (const KeyframeChange& change : r.keyframeChanges) {
    switch (change.changeType) {
      case KeyframingChangeType::Added: addKeyframeFromChange(change); break;
      case KeyframingChangeType::Deleted: deleteKeyframeFromChange(change); break;
      case KeyframingChangeType::Updated: updateKeyframeFromChange(change); break;
      // Records of another change type are skipped silently.
      default: break;
    }
  }
  for (const MomentChange& change : r.momentChanges) {
    switch (change.changeType) {
      case KeyframingChangeType::Added: addMomentFromChange(change); break;
      case KeyframingChangeType::Deleted: deleteMomentFromChange(change); break;
      case KeyframingChangeType::Updated: updateMomentFromChange(change); break;
      default: break;
    }
  }
  if (r.endTimeChanged) updatedEndTime_ = CMTimeFromEngineTime(r.endTime);
  // Read the flag before the range: an invalid range means a removed trim only when the flag is
  // true, since an unchanged trim leaves it invalid too.
  trimTimeChange_ = r.trimRangeChanged;
  // Both times must be valid; one alone gives the invalid range. Start 2 s and end 5 s give a
  // range starting at 2 s and lasting 3 s.
  if (trimTimeChange_ && result->changedTrimStartTime().isValid() && result->changedTrimEndTime().isValid())
    trimTimeRange_ = TimeRange::fromTimeToTime(result->changedTrimStartTime(), result->changedTrimEndTime());
  else
    trimTimeRange_ = TimeRange::invalid();
}

std::shared_ptr<CocoaKeyframe> CocoaKeyframingModificationParser::keyframeFrom(const KeyframeChange& change) {
  return CocoaKeyframe::initWithKeyframeKey(change.key, change.previousKey, change.nextKey,
                                            CMTimeFromEngineTime(change.presentationTime),
                                            cocoaEasingFromEngineEasing(change.easing), change.motionBlurEnabled,
                                            change.motionBlurShutterAngle);
}

std::shared_ptr<CocoaMoment> CocoaKeyframingModificationParser::momentFrom(const MomentChange& change) {
  return CocoaMoment::initWithMomentKey(change.key, change.previousKey, change.nextKey,
                                        CMTimeFromEngineTime(change.presentationTime),
                                        CMTimeFromEngineTime(change.mediaTime), CMTimeFromEngineTime(change.duration));
}

void CocoaKeyframingModificationParser::addKeyframeFromChange(const KeyframeChange& change) {
  append(addedKeyframes_, keyframeFrom(change));
}

void CocoaKeyframingModificationParser::updateKeyframeFromChange(const KeyframeChange& change) {
  append(updatedKeyframes_, keyframeFrom(change));
}

// The neighbour keys are zeroed here, so relinking cannot rely on this record.
void CocoaKeyframingModificationParser::deleteKeyframeFromChange(const KeyframeChange& change) {
  // Consumers take only the key of a deleted keyframe.
  append(deletedKeyframes_, CocoaKeyframe::initWithKeyframeKey(change.key, 0, 0, Time::zero(),
                                                               cocoaEasingFromEngineEasing(change.easing), false,
                                                               180.0f));
}

void CocoaKeyframingModificationParser::addMomentFromChange(const MomentChange& change) {
  append(addedMoments_, momentFrom(change));
}

void CocoaKeyframingModificationParser::updateMomentFromChange(const MomentChange& change) {
  append(updatedMoments_, momentFrom(change));
}

// Unlike a deleted keyframe, a deleted moment keeps its neighbour keys; only its times are zeroed.
void CocoaKeyframingModificationParser::deleteMomentFromChange(const MomentChange& change) {
  append(deletedMoments_, CocoaMoment::initWithMomentKey(change.key, change.previousKey, change.nextKey, Time::zero(),
                                                         Time::zero(), Time::zero()));
}

Time CocoaKeyframingModificationParser::CMTimeFromEngineTime(KeyframingTime time) {
  return KeyframingConversions::CMTimeFromEngineTime(time);
}

uint64_t CocoaKeyframingModificationParser::cocoaEasingFromEngineEasing(int32_t easing) {
  return KeyframingConversions::cocoaEasingFromEngineEasing(easing);
}

// The array reference accepts exactly nine floats; a plain pointer does not compile.
platform::GLKMatrix4 CocoaKeyframingModificationParser::GLKRotationMatrixFromEngineRotationMatrix(
    const float (&rotation)[9]) {
  return KeyframingConversions::GLKRotationMatrixFromEngineRotationMatrix(rotation);
}

platform::GLKQuaternion CocoaKeyframingModificationParser::GLKQuaternionFromEngineQuaternion(
    const Quat::Quaternion& q) {
  return KeyframingConversions::GLKQuaternionFromEngineQuaternion(q);
}
