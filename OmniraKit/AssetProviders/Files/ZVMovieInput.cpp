/*
 * Gathers stateless helpers for movie sources: opening an asset, reading rate and frame duration
 * from its first video track, fitting a requested clip to the movie's length, and logging a failed
 * composition step.
 */
#include "OmniraKit/AssetProviders/Files/ZVMovieInput.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/foundation/SystemLog.h"

using platform::media::Time;
using platform::media::TimeRange;
using platform::media::URLAsset;

std::shared_ptr<URLAsset> ZVMovieInput::openMovie(const platform::URL& url) {
  platform::Dictionary options;
  // The MIME type given here stands in for the one that would be derived from the file name.
  options.set(platform::Value(platform::media::kURLAssetOutOfBandMIMETypeKey), platform::Value("video/mp4"));
  return URLAsset::create(url, platform::Value(std::move(options)));
}

float ZVMovieInput::frameRateOfInput(const std::optional<platform::URL>& url) {
  if (!url) return kDefaultFrameRate;
  std::string extension = std::filesystem::path(url->path()).extension().string();
  // Lower-casing makes "CLIP.MP4" match; the unsigned char parameter keeps tolower defined for
  // bytes above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto asset = extension == ".mp4" ? URLAsset::create(*url) : openMovie(*url);
  const auto video = asset->tracksWithMediaType(platform::media::MediaType::Video);
  return video.empty() ? kDefaultFrameRate : video.front().nominalFrameRate;
}

Time ZVMovieInput::minFrameDurationOfFirstVideoTrack(const std::shared_ptr<URLAsset>& asset) {
  if (!asset) return Time::zero();
  const auto video = asset->tracksWithMediaType(platform::media::MediaType::Video);
  if (video.empty() || !video.front().minFrameDuration.isValid()) return Time::zero();
  return video.front().minFrameDuration;
}

// The order matters: the start is moved first, since the cut measures the duration from it. For a
// 10 s movie at scale 600 and 30 fps, oneFrame is 20 ticks (1.01 / 30 s). A clip starting at tick
// 5994 would need 6014, past 6000, so it starts at 5980 and, if it ran past the end, lasts 20
// ticks.
TimeRange ZVMovieInput::effectiveClipTimeRange(TimeRange clip, Time maxDuration, float frameRate, Time minFrameDuration) {
  const double fps = frameRate == 0 ? kDefaultFrameRate : frameRate;
  // 600 is used when the duration is not numeric, as with an infinite one, or has no positive time
  // scale.
  const int32_t scale = maxDuration.isNumeric() && maxDuration.timescale() > 0 ? maxDuration.timescale() : 600;
  const Time oneFrame = Time::makeWithSeconds(1.01 / fps, scale);
  if (clip.start + oneFrame > maxDuration) {
    // A movie shorter than a frame keeps its clip at the start.
    clip.start = std::max(maxDuration - oneFrame, Time::zero());
  }
  if (clip.end() > maxDuration) clip.duration = maxDuration - clip.start;
  if (clip.duration == Time::zero()) clip.duration = minFrameDuration;
  if (clip.duration.isNumeric() && clip.duration.timescale() > scale) {
    clip.start = clip.start.convertScale(scale);
    clip.duration = clip.duration.convertScale(scale);
  }
  return clip;
}

platform::ErrorPtr ZVMovieInput::logCompositionFailure(std::string_view category, std::string_view format,
                                                       platform::ErrorPtr error) {
  std::string line(format);
  // Just the first "%@" is replaced; a format without one is logged as it stands.
  if (const auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, platform::describeError(error));
  platform::SystemLog::write("OmniraKit", category, platform::LogType::Error, line);
  return error;
}
