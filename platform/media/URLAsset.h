#pragma once
// A media file at a URL (a local file, or HTTP such as a camera's file server), read through
// FFmpeg's libavformat: its tracks and whether it can be played. Opening reads the container's
// header and, where needed, a little of its data; over HTTP that is a few ranged requests.
//
// tracksWithMediaType() opens the asset on the calling thread when it is not open yet: call it off
// the main queue. loadValuesAsynchronouslyForKeys() opens it on a background queue and calls the
// handler there once. Every member is thread-safe.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/AssetTrack.h"
#include "platform/net/URL.h"

namespace platform::media {

inline constexpr std::string_view kAssetErrorDomain = "AVFoundationErrorDomain";
inline constexpr int64_t kAssetErrorUnknown = -11800;
inline constexpr int64_t kAssetErrorCancelled = -11819;

// The keys an asset loads: "tracks" and "playable".
inline constexpr std::string_view kAssetKeyTracks = "tracks";
inline constexpr std::string_view kAssetKeyPlayable = "playable";

enum class KeyValueStatus { Unknown, Loading, Loaded, Failed, Cancelled };

class URLAsset : public std::enable_shared_from_this<URLAsset> {
 public:
  static std::shared_ptr<URLAsset> create(URL url);
  ~URLAsset();

  const URL& url() const { return url_; }

  // Seconds a network read may stall before opening fails; 10 at first.
  void setReadTimeout(double seconds);

  // The tracks carrying `type`, in the container's order; none when the asset can't be opened.
  std::vector<AssetTrack> tracksWithMediaType(MediaType type);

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
  explicit URLAsset(URL url) : url_(std::move(url)) {}
  // Opens the asset once; the outcome is kept.
  void load();

  const URL url_;
  std::atomic<bool> cancelled_{false};
  std::atomic<double> readTimeout_{10.0};

  mutable std::mutex mutex_;
  KeyValueStatus status_ = KeyValueStatus::Unknown;
  ErrorPtr error_;
  std::vector<AssetTrack> tracks_;
  std::mutex loadMutex_;  // one open at a time
};

}  // namespace platform::media
