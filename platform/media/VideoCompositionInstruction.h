#pragma once
// What a custom compositor reads of one instruction of a video composition, in the manner of a
// video composition instruction: the time range it covers and the tracks whose frames a request
// under it carries. A protocol; implementations are plain values read from any thread.

#include <cstdint>
#include <vector>

#include "platform/media/TimeRange.h"

namespace platform::media {

using TrackID = int32_t;
inline constexpr TrackID kInvalidTrackID = 0;

class VideoCompositionInstruction {
 public:
  virtual ~VideoCompositionInstruction() = default;
  virtual TimeRange timeRange() const = 0;
  virtual bool enablePostProcessing() const = 0;
  virtual bool containsTweening() const = 0;
  // The tracks whose source frames the compositor needs, in order; empty for none.
  virtual std::vector<TrackID> requiredSourceTrackIDs() const = 0;
  // A track shown as it is, without the compositor; kInvalidTrackID for none.
  virtual TrackID passthroughTrackID() const = 0;
};

}  // namespace platform::media
