/*
 * Holds the pieces of one composition track and places new ones among them by insertTime.
 * insertTimeRange() makes all its checks before it touches segments_, so a refused insertion
 * leaves the track as it was. Each segment shares ownership of its asset, which therefore lives at
 * least as long as the piece does.
 */
#include "platform/media/MutableCompositionTrack.h"

#include <algorithm>

#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

ErrorPtr invalidSource(const std::string& message) {
  Dictionary info;
  info.set(Value(kLocalizedDescriptionKey), Value(message));
  return Error::make(std::string(kAssetErrorDomain), kAssetErrorInvalidSourceMedia, Value(std::move(info)));
}

}  // namespace

TimeRange MutableCompositionTrack::timeRange() const {
  Time end = Time::zero();
  // Takes the greatest end among the segments, and stays at zero for an empty track.
  for (const CompositionTrackSegment& segment : segments_) end = std::max(end, segment.insertTime + segment.sourceRange.duration);
  return TimeRange::make(Time::zero(), end);
}

ErrorPtr MutableCompositionTrack::insertTimeRange(const TimeRange& range, const AssetTrack& track,
                                                  const std::shared_ptr<URLAsset>& asset, const Time& startTime) {
  if (!asset) return invalidSource("no source asset");
  // Only the id of the caller's track is used; the media type and time range come from the asset's
  // own entry.
  const auto source = asset->trackWithTrackID(track.trackID);
  if (!source) {
    ErrorPtr loadError;
    const KeyValueStatus status = asset->statusOfValueForKey(kAssetKeyTracks, &loadError);
    if (status != KeyValueStatus::Loaded && loadError) return loadError;
    return invalidSource("the source asset has no track " + std::to_string(track.trackID));
  }
  if (source->mediaType != mediaType_) return invalidSource("the source track carries another media type");
  if (!range.isValid() || !range.start.isNumeric() || !range.duration.isNumeric() || !startTime.isNumeric()) {
    return invalidSource("the time range to insert is not valid");
  }
  const Time trackEnd = source->timeRange.end();
  if (range.start < Time::zero() || (range.start >= trackEnd && range.duration > Time::zero())) {
    return invalidSource("the time range starts outside the source track");
  }
  CompositionTrackSegment segment{asset, source->trackID, range, startTime};
  // In a track that ends at 10 s, a range of 4 s from 8 s keeps 2 s. The shift below must use this
  // cut length.
  if (range.end() > trackEnd) segment.sourceRange = TimeRange::fromTimeToTime(range.start, trackEnd);
  if (segment.sourceRange.duration == Time::zero()) return nullptr;
  // What lies at or after the insertion point moves later by the inserted length.
  for (CompositionTrackSegment& later : segments_) {
    if (later.insertTime >= startTime) later.insertTime = later.insertTime + segment.sourceRange.duration;
  }
  // Segments that began at startTime have just moved later, so the new piece goes in before them.
  // With pieces at 0 and 5, inserting 3 s at 5 gives starts of 0, 5 and 8.
  const auto at = std::find_if(segments_.begin(), segments_.end(),
                               [&](const CompositionTrackSegment& s) { return s.insertTime > startTime; });
  segments_.insert(at, std::move(segment));
  return nullptr;
}

}  // namespace platform::media
