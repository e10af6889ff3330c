#pragma once
// One track of an asset as its container describes it: its identifier, what it carries and, for
// video, the frame rate the container declares, the size of its frames, the transform a player
// applies to show them upright and the shortest time one sample lasts. A plain value: any thread.

#include <cstdint>

#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

namespace platform::media {

enum class MediaType { Video, Audio, Subtitle, Data, Other };

// A 2-D affine transform in the manner of CGAffineTransform: x' = a·x + c·y + tx,
// y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  bool operator==(const AffineTransform&) const = default;
};

struct NaturalSize {
  double width = 0;
  double height = 0;
  bool operator==(const NaturalSize&) const = default;
};

struct AssetTrack {
  int32_t trackID = 0;
  MediaType mediaType = MediaType::Other;
  // Frames per second the container declares for the track (its average, else its base rate); 0
  // when it declares none or the track is not video.
  float nominalFrameRate = 0;
  // This system can decode the track's codec.
  bool isDecodable = false;
  // The coded frame size of a video track, before preferredTransform; zero for other tracks.
  NaturalSize naturalSize;
  // From the track's display matrix; the identity when it has none.
  AffineTransform preferredTransform;
  // The shortest sample duration of the track's index; invalid when the track has no samples.
  Time minFrameDuration;
  // Where the track's media lies on the asset's timeline: from zero, for the track's duration.
  TimeRange timeRange;
};

}  // namespace platform::media
