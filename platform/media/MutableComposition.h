#pragma once
// A composition built in code, in the manner of AVMutableComposition: tracks made of pieces of
// the tracks of other assets, read by players, readers and exporters as if it were one movie.
// copy() is a deep copy (new tracks, the same source assets). A plain object: one thread at a
// time.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/MutableCompositionTrack.h"

namespace platform::media {

class URLAsset;

class MutableComposition {
 public:
  // A track id of 0 (kInvalidTrackID) lets the composition choose the next free one.
  static constexpr int32_t kInvalidTrackID = 0;

  static std::shared_ptr<MutableComposition> create() { return std::make_shared<MutableComposition>(); }
  std::shared_ptr<MutableComposition> copy() const;

  // A new empty track; none when `preferredTrackID` is taken already.
  std::shared_ptr<MutableCompositionTrack> addMutableTrackWithMediaType(MediaType mediaType,
                                                                        int32_t preferredTrackID = kInvalidTrackID);
  const std::vector<std::shared_ptr<MutableCompositionTrack>>& tracks() const { return tracks_; }
  std::vector<std::shared_ptr<MutableCompositionTrack>> tracksWithMediaType(MediaType mediaType) const;
  // The end of the longest track.
  Time duration() const;

  // Places `range` of every video and audio track of `asset` at `startTime`, each into the next
  // track of its media type (made when missing). The first failing track's error is returned;
  // tracks inserted before it stay. An asset that can't be opened gives its own error.
  ErrorPtr insertTimeRange(const TimeRange& range, const std::shared_ptr<URLAsset>& asset, const Time& startTime);

 private:
  std::vector<std::shared_ptr<MutableCompositionTrack>> tracks_;
};

}  // namespace platform::media
