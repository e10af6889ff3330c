#pragma once
// One instruction of a video composition for the custom compositor: a pass-through of one track
// over a time range, a transition between source tracks (the compositor renders the first of
// them), or a track rendered on a device. Apart from `trackID` and `device`, which any thread
// may read and set, it is a value fixed when made.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gpu/Device.h"
#include "platform/media/VideoCompositionInstruction.h"

class ZVCustomVideoCompositionInstruction : public platform::media::VideoCompositionInstruction {
 public:
  using TrackID = platform::media::TrackID;
  using TimeRange = platform::media::TimeRange;

  // Everything else zero: no time range, no pass-through track, no required tracks, both flags off.
  static std::shared_ptr<ZVCustomVideoCompositionInstruction> initWithTrackID(TrackID trackID,
                                                                              platform::gpu::DevicePtr device);
  // No required tracks; both flags off.
  static std::shared_ptr<ZVCustomVideoCompositionInstruction> initPassThroughTrackID(TrackID passthroughTrackID,
                                                                                     TimeRange timeRange);
  // No pass-through track; tweening on, post-processing off.
  static std::shared_ptr<ZVCustomVideoCompositionInstruction> initTransitionWithSourceTrackIDs(
      std::vector<TrackID> sourceTrackIDs, TimeRange timeRange);

  TimeRange timeRange() const override { return timeRange_; }
  bool enablePostProcessing() const override { return enablePostProcessing_; }
  bool containsTweening() const override { return containsTweening_; }
  std::vector<TrackID> requiredSourceTrackIDs() const override { return requiredSourceTrackIDs_; }
  TrackID passthroughTrackID() const override { return passthroughTrackID_; }

  TrackID trackID() const;
  void setTrackID(TrackID trackID);
  platform::gpu::DevicePtr device() const;
  void setDevice(platform::gpu::DevicePtr device);

 private:
  ZVCustomVideoCompositionInstruction() = default;

  bool enablePostProcessing_ = false;
  bool containsTweening_ = false;
  TrackID passthroughTrackID_ = platform::media::kInvalidTrackID;
  std::vector<TrackID> requiredSourceTrackIDs_;
  TimeRange timeRange_{};
  mutable std::mutex mutex_;
  TrackID trackID_ = platform::media::kInvalidTrackID;
  platform::gpu::DevicePtr device_;
};
