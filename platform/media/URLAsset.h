#pragma once
// A media file at a URL (a local file, or HTTP such as a camera's file server), read through
// FFmpeg's libavformat: its tracks and whether it can be played. Opening reads the container's
// header and, where needed, a little of its data; over HTTP that is a few ranged requests.
//
// tracksWithMediaType() and duration() open the asset on the calling thread when it is not open
// yet: call them off the main queue. loadValuesAsynchronouslyForKeys() opens it on a background
// queue and calls the handler there once. Every member is thread-safe.
//
// A network asset reaches only HTTP(S) (through TCP and TLS), never a local file, whatever the
// container names, and every read gives up after the read time-out.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/media/AssetTrack.h"
#include "platform/net/URL.h"

namespace platform::media {

inline constexpr std::string_view kAssetErrorDomain = "AVFoundationErrorDomain";
inline constexpr int64_t kAssetErrorUnknown = -11800;
inline constexpr int64_t kAssetErrorCancelled = -11819;

inline constexpr int64_t kAssetErrorInvalidSourceMedia = -11829;

// The keys an asset loads: "tracks", "duration" and "playable".
inline constexpr std::string_view kAssetKeyTracks = "tracks";
inline constexpr std::string_view kAssetKeyDuration = "duration";
inline constexpr std::string_view kAssetKeyPlayable = "playable";

// Creation option: the MIME type the data has, whatever its name says ("video/mp4" reads it as an
// MP4/QuickTime movie without probing).
inline constexpr std::string_view kURLAssetOutOfBandMIMETypeKey = "AVURLAssetOutOfBandMIMETypeKey";

enum class KeyValueStatus { Unknown, Loading, Loaded, Failed, Cancelled };

class URLAsset : public std::enable_shared_from_this<URLAsset> {
 public:
  static std::shared_ptr<URLAsset> create(URL url);
  // `options` is a dictionary keyed by the option keys above (or null).
  static std::shared_ptr<URLAsset> create(URL url, const Value& options);
  ~URLAsset();

  const URL& url() const { return url_; }

  // Seconds a network read may stall before opening fails; 10 at first.
  void setReadTimeout(double seconds);

  // The tracks carrying `type`, in the container's order; none when the asset can't be opened.
  std::vector<AssetTrack> tracksWithMediaType(MediaType type);
  // Every track, in the container's order; none when the asset can't be opened.
  std::vector<AssetTrack> tracks();
  // The track with `trackID`, if the asset has it.
  std::optional<AssetTrack> trackWithTrackID(int32_t trackID);
  // The length of the movie; invalid when the asset can't be opened.
  Time duration();

  // Opens the asset in the background, if it is not open yet, and then calls `handler` once on a
  // background queue. Unknown keys load as nothing and read as Failed.
  void loadValuesAsynchronouslyForKeys(std::vector<std::string> keys, std::function<void()> handler);
  // Where the loading of `key` stands; for Failed and Cancelled, `error` (when given) says why.
  KeyValueStatus statusOfValueForKey(std::string_view key, ErrorPtr* error = nullptr) const;
  // At least one video or audio track this system can decode. Opens the asset when needed.
  bool isPlayable();
  // Stops a load that is still running: it ends Cancelled and its handler still runs.
  void cancelLoading();

 private:
  URLAsset(URL url, std::optional<std::string> mimeType) : url_(std::move(url)), mimeType_(std::move(mimeType)) {}
  // Opens the asset once; the outcome is kept.
  void load();

  const URL url_;
  const std::optional<std::string> mimeType_;
  std::atomic<bool> cancelled_{false};
  std::atomic<double> readTimeout_{10.0};

  mutable std::mutex mutex_;
  KeyValueStatus status_ = KeyValueStatus::Unknown;
  ErrorPtr error_;
  std::vector<AssetTrack> tracks_;
  Time duration_;
  std::mutex loadMutex_;  // one open at a time
};

}  // namespace platform::media
