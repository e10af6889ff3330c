#pragma once
// One track of an AssetWriter, in the manner of AVAssetWriterInput. A video input encodes pixel
// buffers by its VideoEncoderSettings (through its pixel-buffer adaptor); an audio input without
// settings stores compressed samples unchanged. requestMediaDataWhenReadyOnQueue() asks the
// caller's block for media on the caller's queue while the input is ready: again at once after a
// request that appended something, and after a short wait on Clock::current() after one that did
// not, so a producer that has nothing yet is asked again later.
// Append from one thread at a time; the other members are thread-safe.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/AffineTransform.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AudioFormatDescription.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoEncoderSettings.h"

namespace platform::media {

class AssetWriter;

class AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput> {
 public:
  // A video input encoding by `settings`, or (without settings, audio) one that stores samples
  // as they come. None for a video input without settings.
  static std::shared_ptr<AssetWriterInput> create(MediaType mediaType, std::optional<VideoEncoderSettings> settings);
  ~AssetWriterInput();
  AssetWriterInput(const AssetWriterInput&) = delete;
  AssetWriterInput& operator=(const AssetWriterInput&) = delete;

  MediaType mediaType() const { return mediaType_; }
  const std::optional<VideoEncoderSettings>& outputSettings() const { return settings_; }

  void setTransform(const AffineTransform& transform) { transform_ = transform; }
  const AffineTransform& transform() const { return transform_; }
  void setExpectsMediaDataInRealTime(bool realtime) { realtime_ = realtime; }
  bool expectsMediaDataInRealTime() const { return realtime_; }

  // Writing, and not marked finished; an audio input also waits while it is more than
  // kMaxInterleave ahead of the video input, so that sound read from a movie does not pull the
  // movie's pictures into memory ahead of their use.
  bool isReadyForMoreMediaData() const;
  void requestMediaDataWhenReadyOnQueue(DispatchQueuePtr queue, std::function<void()> block);
  // Audio: stores one compressed sample. False when not ready or the writer failed.
  bool appendSampleBuffer(const SampleBuffer& sample);
  void markAsFinished();

  // Whether HEVC can be encoded at that size here: libx265 opens at it.
  static bool canEncodeHEVC(int32_t width, int32_t height);

  static constexpr double kMaxInterleave = 1.0;
  // The wait before a request that appended nothing is repeated.
  static constexpr Clock::Duration kRequestRetryDelay = std::chrono::milliseconds(2);

 private:
  friend class AssetWriter;
  friend class AssetWriterInputPixelBufferAdaptor;
  struct Encoder;

  AssetWriterInput(MediaType mediaType, std::optional<VideoEncoderSettings> settings);
  // Video: converts and encodes one picture (the adaptor's append).
  bool appendPixelBuffer(const PixelBuffer& buffer, Time presentationTime);
  // Called by the writer: the input belongs to it, writing has started, the encoder is to be
  // flushed at the end, and the stream parameters for the header.
  void attach(std::weak_ptr<AssetWriter> writer);
  void started();
  void flush();
  bool knowsFormat() const;
  bool isFinished() const;
  // Writing and not finished: requests go on, whether or not the input is ready just now.
  bool isActive() const;
  // Seconds from the session's start of the last sample appended; 0 before any.
  double lastAppendedSeconds() const;
  // Fills the stream (an AVStream) with what this input carries.
  bool describeStream(void* stream) const;
  void scheduleRequest(bool immediately);
  void runRequest();
  void setSourcePixelBufferAttributes(const PixelBufferAttributes& attributes);
  std::shared_ptr<PixelBufferPool> pixelBufferPool() const;
  bool openEncoderLocked(Time frameDuration);
  void drainEncoderLocked();

  const MediaType mediaType_;
  const std::optional<VideoEncoderSettings> settings_;
  AffineTransform transform_;
  bool realtime_ = false;

  mutable std::mutex mutex_;
  std::weak_ptr<AssetWriter> writer_;
  bool started_ = false;
  bool finished_ = false;
  DispatchQueuePtr requestQueue_;
  std::function<void()> requestBlock_;
  uint64_t appended_ = 0;
  double lastAppendedSeconds_ = 0;
  AudioFormatDescriptionPtr audioFormat_;
  std::optional<PixelBufferAttributes> sourceAttributes_;
  std::shared_ptr<PixelBufferPool> pool_;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace platform::media
