#pragma once
// One track of a composition: pieces of source tracks, each a time range of one track of an
// asset placed at a time of the composition. Players and readers follow the pieces in order.
// A plain object of its composition: one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/TimeRange.h"

namespace platform::media {

class URLAsset;

struct CompositionTrackSegment {
  std::shared_ptr<URLAsset> sourceAsset;
  int32_t sourceTrackID = 0;
  // The part of the source track, on the source's timeline.
  TimeRange sourceRange;
  // Where it starts on the composition's timeline.
  Time insertTime;
};

class MutableCompositionTrack {
 public:
  MutableCompositionTrack(MediaType mediaType, int32_t trackID) : mediaType_(mediaType), trackID_(trackID) {}

  MediaType mediaType() const { return mediaType_; }
  int32_t trackID() const { return trackID_; }
  const std::vector<CompositionTrackSegment>& segments() const { return segments_; }
  // From zero to the end of the last piece.
  TimeRange timeRange() const;

  // Places `range` of `track` (a track of `asset`) at `startTime`, moving what lies at or after it
  // later by the inserted length. Fails, changing nothing, for an asset that can't be opened (its
  // own error), a track the asset lacks or of another media type, a range that is not a valid
  // numeric range or that starts past the track's end (invalid source media); a range reaching
  // past the track's end is cut there.
  ErrorPtr insertTimeRange(const TimeRange& range, const AssetTrack& track, const std::shared_ptr<URLAsset>& asset,
                           const Time& startTime);

 private:
  MediaType mediaType_;
  int32_t trackID_;
  std::vector<CompositionTrackSegment> segments_;
};

}  // namespace platform::media
