/*
 * Assembles a composition from the video and audio tracks of source assets. Its tracks are handed
 * out by shared pointer, so a caller edits the very tracks the composition holds.
 * insertTimeRange() pairs each usable source track with a composition track of its type, adding
 * one when there are too few, and leaves the placing and its checks to that track. The duration is
 * not stored but worked out from the tracks at each call.
 */
#include "platform/media/MutableComposition.h"

#include <algorithm>

#include "platform/media/URLAsset.h"

namespace platform::media {

std::shared_ptr<MutableComposition> MutableComposition::copy() const {
  auto result = create();
  for (const auto& track : tracks_) result->tracks_.push_back(std::make_shared<MutableCompositionTrack>(*track));
  return result;
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::addMutableTrackWithMediaType(MediaType mediaType,
                                                                                          int32_t preferredTrackID) {
  int32_t id = preferredTrackID;
  const auto taken = [this](int32_t candidate) {
    return std::any_of(tracks_.begin(), tracks_.end(), [candidate](const auto& t) { return t->trackID() == candidate; });
  };
  if (id == kInvalidTrackID) {
    // Takes the lowest free id from 1 up: with 1 and 3 in use, the new track gets 2.
    id = 1;
    while (taken(id)) ++id;
  } else if (taken(id) || id < 0) {
    return nullptr;
  }
  tracks_.push_back(std::make_shared<MutableCompositionTrack>(mediaType, id));
  return tracks_.back();
}

std::vector<std::shared_ptr<MutableCompositionTrack>> MutableComposition::tracksWithMediaType(MediaType mediaType) const {
  std::vector<std::shared_ptr<MutableCompositionTrack>> result;
  std::copy_if(tracks_.begin(), tracks_.end(), std::back_inserter(result),
               [mediaType](const auto& track) { return track->mediaType() == mediaType; });
  return result;
}

Time MutableComposition::duration() const {
  Time end = Time::zero();
  for (const auto& track : tracks_) end = std::max(end, track->timeRange().end());
  return end;
}

ErrorPtr MutableComposition::insertTimeRange(const TimeRange& range, const std::shared_ptr<URLAsset>& asset,
                                             const Time& startTime) {
  // A throwaway track supplies the same error a real one gives for a missing asset; it tests the
  // asset before it looks at the empty AssetTrack.
  if (!asset) return MutableCompositionTrack(MediaType::Video, 0).insertTimeRange(range, AssetTrack{}, asset, startTime);
  const std::vector<AssetTrack> sources = asset->tracks();
  if (sources.empty()) {
    ErrorPtr loadError;
    if (asset->statusOfValueForKey(kAssetKeyTracks, &loadError) != KeyValueStatus::Loaded && loadError) return loadError;
  }
  size_t used[2] = {0, 0};
  for (const AssetTrack& source : sources) {
    if (source.mediaType != MediaType::Video && source.mediaType != MediaType::Audio) continue;
    size_t& index = used[source.mediaType == MediaType::Video ? 0 : 1];
    // Fetched afresh for each source track, since the pass before may have added one. The second
    // video source has index 1; with one video track present, 1 < 1 fails and another is added.
    auto existing = tracksWithMediaType(source.mediaType);
    auto target = index < existing.size() ? existing[index] : addMutableTrackWithMediaType(source.mediaType);
    ++index;
    if (ErrorPtr error = target->insertTimeRange(range, source, asset, startTime)) return error;
  }
  return nullptr;
}

}  // namespace platform::media
