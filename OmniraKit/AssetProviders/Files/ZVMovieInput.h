#pragma once
// What the 360 and flat movie sources share: opening a movie as the camera's MP4, the frame rate
// of an input before set-up, the effective clip range that a movie's length allows, and the log
// line of a composition step that failed. Stateless: any thread.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/media/TimeRange.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URL.h"

class ZVMovieInput {
 public:
  // 30000/1001 as a single-precision float: the rate of a movie that declares none.
  static constexpr float kDefaultFrameRate = 29.97003f;

  // The asset read as an MP4 movie whatever its name says.
  static std::shared_ptr<platform::media::URLAsset> openMovie(const platform::URL& url);
  // The nominal frame rate of the input's first video track: a name ending in "mp4" (any case)
  // is opened plainly, any other as an MP4 movie; no input or no video track gives the default.
  static float frameRateOfInput(const std::optional<platform::URL>& url);
  // The minimum frame duration of the asset's first video track; zero without one.
  static platform::media::Time minFrameDurationOfFirstVideoTrack(const std::shared_ptr<platform::media::URLAsset>& asset);

  // A clip range a movie of `maxDuration` can play: a start less than one frame (1.01 / fps, the
  // default fps when 0) before the end moves to one frame before it (never before zero), the end
  // is cut at `maxDuration`, an empty clip lasts `minFrameDuration`, and a finer time scale than
  // the movie's is brought to the movie's.
  static platform::media::TimeRange effectiveClipTimeRange(platform::media::TimeRange clip,
                                                           platform::media::Time maxDuration, float frameRate,
                                                           platform::media::Time minFrameDuration);

  // Logs `format` (whose "%@" stands for the error) under `category`, and returns the error.
  static platform::ErrorPtr logCompositionFailure(std::string_view category, std::string_view format,
                                                  platform::ErrorPtr error);
};
