/*
 * Opens a media file once through FFmpeg and answers questions about its tracks, length and
 * playability from the kept outcome. The getters first call load(), which turns the container's
 * streams into AssetTrack values and publishes status, error, tracks and duration together.
 * loadMutex_ is held for the whole open, mutex_ just while results are read or written, so a
 * status query need not wait for the network. The FFmpeg context does not outlive load(); a
 * running open is reached from outside through the atomic cancelled_.
 */
#include "platform/media/URLAsset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/dispatch/DispatchQueue.h"

namespace platform::media {

namespace {

struct FormatCloser {
  // avformat_close_input also closes the input that avformat_open_input opened, and takes a
  // pointer to the pointer, here the local parameter.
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

// `ticks` of a stream's time base as a media time; a time base that is not 1/n is rounded to
// microseconds.
Time timeIn(int64_t ticks, AVRational base) {
  // With base 1/90000, 3000 ticks stay exactly 3000/90000. With base 1001/30000, one tick becomes
  // 33367/1000000. The INT32_MAX check keeps the cast to a 32-bit time scale from overflowing.
  if (base.num == 1 && base.den > 0 && base.den <= INT32_MAX) return Time::make(ticks, static_cast<int32_t>(base.den));
  return Time::make(av_rescale_q(ticks, base, AVRational{1, 1000000}), 1000000);
}

// The display matrix is nine 32-bit fixed-point numbers, row by row: a b u / c d v / tx ty w,
// with 16 fraction bits (2.30 for the third column).
AffineTransform transformOf(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  AffineTransform transform;
  // A missing or short matrix gives the default transform.
  if (!data || size < 9 * sizeof(int32_t)) return transform;
  int32_t matrix[9];
  std::memcpy(matrix, data, sizeof matrix);
  // 65536 becomes 1.0 and -32768 becomes -0.5. The third column (entries 2, 5 and 8) has another
  // scale and is not read.
  const auto fixed = [](int32_t v) { return v / 65536.0; };
  transform.a = fixed(matrix[0]);
  transform.b = fixed(matrix[1]);
  transform.c = fixed(matrix[3]);
  transform.d = fixed(matrix[4]);
  transform.tx = fixed(matrix[6]);
  transform.ty = fixed(matrix[7]);
  return transform;
}

// The shortest gap between successive sample times of the index; the stream's duration when it
// has one sample.
Time minFrameDurationOf(AVStream* stream) {
  const int count = avformat_index_get_entries_count(stream);
  int64_t shortest = INT64_MAX;
  int64_t previous = AV_NOPTS_VALUE;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (!entry) continue;
    // Steps that go back or stand still are left out, so the result stays positive: timestamps 0,
    // 3000, 9000, 6000 give gaps of 3000 and 6000, and the shortest is 3000.
    if (previous != AV_NOPTS_VALUE && entry->timestamp > previous) shortest = std::min(shortest, entry->timestamp - previous);
    previous = entry->timestamp;
  }
  if (shortest != INT64_MAX) return timeIn(shortest, stream->time_base);
  if (count == 1 && stream->duration > 0) return timeIn(stream->duration, stream->time_base);
  return Time::invalid();
}

// Falls back to the container's duration, counted in AV_TIME_BASE units, and then to zero, so a
// track's duration is a valid time even when nothing states it.
Time streamDuration(const AVStream* stream, const AVFormatContext* context) {
  if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) return timeIn(stream->duration, stream->time_base);
  if (context->duration > 0) return Time::make(context->duration, AV_TIME_BASE);
  return Time::zero();
}

}  // namespace

std::shared_ptr<URLAsset> URLAsset::create(URL url) { return create(std::move(url), Value()); }

std::shared_ptr<URLAsset> URLAsset::create(URL url, const Value& options) {
  std::optional<std::string> mimeType;
  // A value that is not a string counts as absent, and the format is then probed.
  if (const Value* type = options.find(kURLAssetOutOfBandMIMETypeKey); type && type->isString()) mimeType = type->string();
  return std::shared_ptr<URLAsset>(new URLAsset(std::move(url), std::move(mimeType)));
}

URLAsset::~URLAsset() = default;

// Read once per open, so a change made after load() has set its FFmpeg options has no effect on
// that load.
void URLAsset::setReadTimeout(double seconds) { readTimeout_ = seconds; }

void URLAsset::load() {
  // A second caller waits here until the first has finished, then finds a final status below and
  // returns. Loading is not among the final ones, because loadValuesAsynchronouslyForKeys() sets
  // it before the open has begun.
  std::lock_guard loading(loadMutex_);
  {
    std::lock_guard lock(mutex_);
    if (status_ == KeyValueStatus::Loaded || status_ == KeyValueStatus::Failed || status_ == KeyValueStatus::Cancelled) {
      return;
    }
    status_ = KeyValueStatus::Loading;
  }
  // Writes all four results under one lock, so no reader sees Loaded beside old tracks. The
  // failing paths leave out the duration, which makes it invalid.
  const auto finish = [this](KeyValueStatus status, ErrorPtr error, std::vector<AssetTrack> tracks,
                             Time duration = Time::invalid()) {
    std::lock_guard lock(mutex_);
    status_ = status;
    error_ = std::move(error);
    tracks_ = std::move(tracks);
    duration_ = duration;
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
  // FFmpeg polls this during blocking reads, and a result of 1 aborts them. The pointer into this
  // asset stays valid because the context is closed before load() returns.
  raw->interrupt_callback.callback = [](void* flag) -> int { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; };
  raw->interrupt_callback.opaque = &cancelled_;
  AVDictionary* options = nullptr;
  // Only what the URL names: no other protocol may be reached from the container's contents.
  av_dict_set(&options, "protocol_whitelist", file ? "file" : "http,https,tcp,tls", 0);
  // 10 seconds become 10000000 microseconds. The floor of one millisecond keeps a zero or negative
  // setting from reaching FFmpeg.
  const auto timeoutMicroseconds = static_cast<int64_t>(std::max(0.001, readTimeout_.load()) * 1e6);
  av_dict_set_int(&options, "rw_timeout", timeoutMicroseconds, 0);
  av_dict_set_int(&options, "timeout", timeoutMicroseconds, 0);
  // Data declared as an MP4 movie is read as one, without guessing from its first bytes.
  const AVInputFormat* format = nullptr;
  if (mimeType_ && (*mimeType_ == "video/mp4" || *mimeType_ == "video/quicktime")) format = av_find_input_format("mp4");
  const int opened = avformat_open_input(&raw, location.c_str(), format, &options);
  av_dict_free(&options);
  // On failure avformat_open_input has already freed the context, so raw is handed to the owning
  // pointer after this check. A cancelled open also comes back as an error; the flag tells the two
  // apart.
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
  // The container's figure stands just for an asset without tracks. The first track replaces it
  // even when shorter: with 10 s here and tracks of 9.5 s and 9.8 s, the result is 9.8 s.
  Time duration = context->duration > 0 ? Time::make(context->duration, AV_TIME_BASE) : Time::zero();
  bool haveTrackDuration = false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    // A cover picture is not a track that plays.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    AssetTrack track;
    // A stream without an id is numbered from its position, so stream 0 becomes track 1. Zero
    // would read as kInvalidTrackID. Skipped cover pictures still count in the position.
    track.trackID = stream->id != 0 ? stream->id : static_cast<int32_t>(i + 1);
    track.mediaType = mediaTypeOf(stream->codecpar->codec_type);
    if (track.mediaType == MediaType::Video) {
      track.nominalFrameRate = rateOf(stream->avg_frame_rate);
      // rateOf() gives 0 for an unset rate, so the second estimate is used just when the average
      // is unknown.
      if (track.nominalFrameRate == 0) track.nominalFrameRate = rateOf(stream->r_frame_rate);
    }
    track.isDecodable = avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
    if (track.mediaType == MediaType::Video) {
      track.naturalSize = {static_cast<double>(stream->codecpar->width), static_cast<double>(stream->codecpar->height)};
      track.preferredTransform = transformOf(stream);
    }
    track.minFrameDuration = minFrameDurationOf(stream);
    track.timeRange = TimeRange::make(Time::zero(), streamDuration(stream, context.get()));
    // The movie lasts as long as its longest track, kept in that track's own time scale.
    if (!haveTrackDuration || track.timeRange.duration > duration) duration = track.timeRange.duration;
    haveTrackDuration = true;
    tracks.push_back(track);
  }
  finish(KeyValueStatus::Loaded, nullptr, std::move(tracks), duration);
}

// load() must come before the lock here and in the other getters: it takes mutex_ itself, and a
// std::mutex can't be locked twice by one thread. After a failed load tracks_ is empty, so the
// result is too.
std::vector<AssetTrack> URLAsset::tracksWithMediaType(MediaType type) {
  load();
  std::lock_guard lock(mutex_);
  std::vector<AssetTrack> result;
  std::copy_if(tracks_.begin(), tracks_.end(), std::back_inserter(result),
               [type](const AssetTrack& track) { return track.mediaType == type; });
  return result;
}

std::vector<AssetTrack> URLAsset::tracks() {
  load();
  std::lock_guard lock(mutex_);
  return tracks_;
}

std::optional<AssetTrack> URLAsset::trackWithTrackID(int32_t trackID) {
  load();
  std::lock_guard lock(mutex_);
  for (const AssetTrack& track : tracks_) {
    if (track.trackID == trackID) return track;
  }
  return std::nullopt;
}

Time URLAsset::duration() {
  load();
  std::lock_guard lock(mutex_);
  return duration_;
}

// The keys are not looked at, since one open yields all of them. Loading is set before the work is
// queued, so a status query right after this call doesn't read Unknown.
void URLAsset::loadValuesAsynchronouslyForKeys(std::vector<std::string>, std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (status_ == KeyValueStatus::Unknown) status_ = KeyValueStatus::Loading;
  }
  // The captured self keeps the asset alive until the handler has run. For an asset already
  // loaded, load() returns at once and the handler still runs on the queue.
  DispatchQueue::global(QueuePriority::Background)->async([self = shared_from_this(), handler = std::move(handler)] {
    self->load();
    if (handler) handler();
  });
}

KeyValueStatus URLAsset::statusOfValueForKey(std::string_view key, ErrorPtr* error) const {
  std::lock_guard lock(mutex_);
  // The three known keys share one status. Asking doesn't start a load, and a given error is
  // overwritten, with null after a successful one.
  if (key != kAssetKeyTracks && key != kAssetKeyPlayable && key != kAssetKeyDuration) {
    if (error) *error = assetError(kAssetErrorUnknown, "unknown key");
    return KeyValueStatus::Failed;
  }
  if (error) *error = error_;
  return status_;
}

bool URLAsset::isPlayable() {
  load();
  std::lock_guard lock(mutex_);
  // Subtitle and data tracks don't count, even with a decoder. A failed or cancelled load leaves
  // no tracks and so gives false.
  return std::any_of(tracks_.begin(), tracks_.end(), [](const AssetTrack& track) {
    return track.isDecodable && (track.mediaType == MediaType::Video || track.mediaType == MediaType::Audio);
  });
}

// Sets the flag that load() and the interrupt callback check. It is not reset: set before the
// first load, it makes that load end Cancelled without opening anything. A finished load keeps its
// status.
void URLAsset::cancelLoading() { cancelled_ = true; }

}  // namespace platform::media
