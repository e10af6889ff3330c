/*
 * Builds composition instructions through three factories, each filling only the fields of its
 * kind and leaving the rest at the defaults in the class. The factories write without the mutex
 * because no other thread can hold the new object yet; from then on only the track ID and device
 * change, through the locked accessors.
 */
#include "OmniraKit/Renderer/ZVCustomVideoCompositionInstruction.h"

std::shared_ptr<ZVCustomVideoCompositionInstruction> ZVCustomVideoCompositionInstruction::initWithTrackID(
    TrackID trackID, platform::gpu::DevicePtr device) {
  std::shared_ptr<ZVCustomVideoCompositionInstruction> instruction(new ZVCustomVideoCompositionInstruction());
  instruction->trackID_ = trackID;
  instruction->device_ = std::move(device);
  return instruction;
}

std::shared_ptr<ZVCustomVideoCompositionInstruction> ZVCustomVideoCompositionInstruction::initPassThroughTrackID(
    TrackID passthroughTrackID, TimeRange timeRange) {
  std::shared_ptr<ZVCustomVideoCompositionInstruction> instruction(new ZVCustomVideoCompositionInstruction());
  instruction->passthroughTrackID_ = passthroughTrackID;
  instruction->timeRange_ = timeRange;
  return instruction;
}

// The order of the IDs matters, because the compositor takes its source frame from the first one.
std::shared_ptr<ZVCustomVideoCompositionInstruction> ZVCustomVideoCompositionInstruction::initTransitionWithSourceTrackIDs(
    std::vector<TrackID> sourceTrackIDs, TimeRange timeRange) {
  std::shared_ptr<ZVCustomVideoCompositionInstruction> instruction(new ZVCustomVideoCompositionInstruction());
  instruction->requiredSourceTrackIDs_ = std::move(sourceTrackIDs);
  instruction->timeRange_ = timeRange;
  instruction->containsTweening_ = true;
  return instruction;
}

// Returns a copy made under the lock. Track ID and device are locked separately, so reading one
// and then the other may straddle a change.
ZVCustomVideoCompositionInstruction::TrackID ZVCustomVideoCompositionInstruction::trackID() const {
  std::lock_guard lock(mutex_);
  return trackID_;
}

void ZVCustomVideoCompositionInstruction::setTrackID(TrackID trackID) {
  std::lock_guard lock(mutex_);
  trackID_ = trackID;
}

platform::gpu::DevicePtr ZVCustomVideoCompositionInstruction::device() const {
  std::lock_guard lock(mutex_);
  return device_;
}

void ZVCustomVideoCompositionInstruction::setDevice(platform::gpu::DevicePtr device) {
  std::lock_guard lock(mutex_);
  device_ = std::move(device);
}
