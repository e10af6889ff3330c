#pragma once
// One track of an asset as its container describes it: its identifier, what it carries and, for
// video, the frame rate the container declares. A plain value: any thread.

#include <cstdint>

namespace platform::media {

enum class MediaType { Video, Audio, Subtitle, Data, Other };

struct AssetTrack {
  int32_t trackID = 0;
  MediaType mediaType = MediaType::Other;
  // Frames per second the container declares for the track (its average, else its base rate); 0
  // when it declares none or the track is not video.
  float nominalFrameRate = 0;
  // This system can decode the track's codec.
  bool isDecodable = false;
};

}  // namespace platform::media
