#include "platform/media/URLAsset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>

#include "platform/dispatch/DispatchQueue.h"

namespace platform::media {

namespace {

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

ErrorPtr assetError(int64_t code, const std::string& message) {
  Dictionary info;
  info.set(Value(kLocalizedDescriptionKey), Value(message));
  return Error::make(std::string(kAssetErrorDomain), code, Value(std::move(info)));
}

std::string describe(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

MediaType mediaTypeOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE: return MediaType::Subtitle;
    case AVMEDIA_TYPE_DATA: return MediaType::Data;
    default: return MediaType::Other;
  }
}

float rateOf(AVRational rate) { return rate.num > 0 && rate.den > 0 ? static_cast<float>(av_q2d(rate)) : 0.0f; }

}  // namespace

std::shared_ptr<URLAsset> URLAsset::create(URL url) { return std::shared_ptr<URLAsset>(new URLAsset(std::move(url))); }

URLAsset::~URLAsset() = default;

void URLAsset::setReadTimeout(double seconds) { readTimeout_ = seconds; }

void URLAsset::load() {
  std::lock_guard loading(loadMutex_);
  {
    std::lock_guard lock(mutex_);
    if (status_ == KeyValueStatus::Loaded || status_ == KeyValueStatus::Failed || status_ == KeyValueStatus::Cancelled) {
      return;
    }
    status_ = KeyValueStatus::Loading;
  }
  const auto finish = [this](KeyValueStatus status, ErrorPtr error, std::vector<AssetTrack> tracks) {
    std::lock_guard lock(mutex_);
    status_ = status;
    error_ = std::move(error);
    tracks_ = std::move(tracks);
  };
  if (cancelled_) return finish(KeyValueStatus::Cancelled, assetError(kAssetErrorCancelled, "cancelled"), {});

  const std::string scheme = url_.scheme();
  const bool file = scheme == "file";
  if (!file && scheme != "http" && scheme != "https") {
    return finish(KeyValueStatus::Failed, assetError(kAssetErrorUnknown, "unsupported URL scheme"), {});
  }
  const std::string location = file ? url_.path() : url_.absoluteString();

  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return finish(KeyValueStatus::Failed, assetError(kAssetErrorUnknown, "out of memory"), {});
  raw->interrupt_callback.callback = [](void* flag) -> int { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; };
  raw->interrupt_callback.opaque = &cancelled_;
  AVDictionary* options = nullptr;
  // Only what the URL names: no other protocol may be reached from the container's contents.
  av_dict_set(&options, "protocol_whitelist", file ? "file" : "http,https,tcp,tls", 0);
  const auto timeoutMicroseconds = static_cast<int64_t>(std::max(0.001, readTimeout_.load()) * 1e6);
  av_dict_set_int(&options, "rw_timeout", timeoutMicroseconds, 0);
  av_dict_set_int(&options, "timeout", timeoutMicroseconds, 0);
  const int opened = avformat_open_input(&raw, location.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    if (cancelled_) return finish(KeyValueStatus::Cancelled, assetError(kAssetErrorCancelled, "cancelled"), {});
    return finish(KeyValueStatus::Failed, assetError(kAssetErrorUnknown, "can't open the asset: " + describe(opened)), {});
  }
  std::unique_ptr<AVFormatContext, FormatCloser> context(raw);
  if (const int found = avformat_find_stream_info(context.get(), nullptr); found < 0) {
    if (cancelled_) return finish(KeyValueStatus::Cancelled, assetError(kAssetErrorCancelled, "cancelled"), {});
    return finish(KeyValueStatus::Failed, assetError(kAssetErrorUnknown, "can't read the asset: " + describe(found)), {});
  }

  std::vector<AssetTrack> tracks;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    // A cover picture is not a track that plays.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    AssetTrack track;
    track.trackID = stream->id != 0 ? stream->id : static_cast<int32_t>(i + 1);
    track.mediaType = mediaTypeOf(stream->codecpar->codec_type);
    if (track.mediaType == MediaType::Video) {
      track.nominalFrameRate = rateOf(stream->avg_frame_rate);
      if (track.nominalFrameRate == 0) track.nominalFrameRate = rateOf(stream->r_frame_rate);
    }
    track.isDecodable = avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
    tracks.push_back(track);
  }
  finish(KeyValueStatus::Loaded, nullptr, std::move(tracks));
}

std::vector<AssetTrack> URLAsset::tracksWithMediaType(MediaType type) {
  load();
  std::lock_guard lock(mutex_);
  std::vector<AssetTrack> result;
  std::copy_if(tracks_.begin(), tracks_.end(), std::back_inserter(result),
               [type](const AssetTrack& track) { return track.mediaType == type; });
  return result;
}

void URLAsset::loadValuesAsynchronouslyForKeys(std::vector<std::string>, std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (status_ == KeyValueStatus::Unknown) status_ = KeyValueStatus::Loading;
  }
  DispatchQueue::global(QueuePriority::Background)->async([self = shared_from_this(), handler = std::move(handler)] {
    self->load();
    if (handler) handler();
  });
}

KeyValueStatus URLAsset::statusOfValueForKey(std::string_view key, ErrorPtr* error) const {
  std::lock_guard lock(mutex_);
  if (key != kAssetKeyTracks && key != kAssetKeyPlayable) {
    if (error) *error = assetError(kAssetErrorUnknown, "unknown key");
    return KeyValueStatus::Failed;
  }
  if (error) *error = error_;
  return status_;
}

bool URLAsset::isPlayable() {
  load();
  std::lock_guard lock(mutex_);
  return std::any_of(tracks_.begin(), tracks_.end(), [](const AssetTrack& track) {
    return track.isDecodable && (track.mediaType == MediaType::Video || track.mediaType == MediaType::Audio);
  });
}

void URLAsset::cancelLoading() { cancelled_ = true; }

}  // namespace platform::media
