#pragma once
// Reads one movie file from its start or over a time range, frame by frame, for the video reader
// coordinator. It attaches up to three outputs: the first and second video tracks, decoded to
// bi-planar 4:2:0 full-range ('420f') pixel buffers, and the first audio track as stored. It never
// pulls samples itself: each next-frame call hands its outputs to a callback, which copies the
// next samples from them.
// The start completion runs on the reader's own serial queue; the next-frame calls run on the
// caller's thread, one at a time (one coordinator drives a reader).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

class VideoReaderIOS : public std::enable_shared_from_this<VideoReaderIOS> {
 public:
  using TrackOutput = std::shared_ptr<platform::media::AssetReaderTrackOutput>;
  using FrameCallback = std::function<void(const TrackOutput& video, const TrackOutput& audio)>;
  using DualTrackFrameCallback =
      std::function<void(const TrackOutput& video, const TrackOutput& secondVideo, const TrackOutput& audio)>;

  // Opens the file (its tracks and their sizes are read at once); nothing is decoded yet. A file
  // that cannot be opened gives a reader whose start answers NO.
  static std::shared_ptr<VideoReaderIOS> initWithURL(const platform::URL& url);

  // Ignored without an opened file or with a negative start; a range running past the end of the
  // file is cut at its duration.
  void setTimeRange(platform::media::TimeRange range);
  platform::media::TimeRange timeRange() const;

  // The group and queue are not used. Loads the track list, then on the reader's queue sets up
  // and starts the asset reader; the completion hears whether that worked. A reader cancelled
  // before then never calls it.
  void startReadingWithGroup(const std::shared_ptr<platform::DispatchGroup>& group, const platform::DispatchQueuePtr& queue,
                             std::function<void(bool)> completion);
  bool setupAssetReader(platform::ErrorPtr* error);
  bool startAssetReader(platform::ErrorPtr* error);

  // Hands over the outputs (none when the asset reader is not reading, which answers NO) and
  // counts the call in frameNum.
  bool processNextFrame(const FrameCallback& callback);
  bool processNextDualTrackFrame(const DualTrackFrameCallback& callback);
  void cancel();

  bool cancelled() const { return cancelled_; }
  bool audioFinished() const { return audioFinished_; }
  void setAudioFinished(bool finished) { audioFinished_ = finished; }
  bool videoFinished() const { return videoFinished_; }
  void setVideoFinished(bool finished) { videoFinished_ = finished; }
  int32_t frameNum() const { return frameNum_; }
  void setFrameNum(int32_t frameNum) { frameNum_ = frameNum; }
  int32_t approximateFrameCount() const { return approximateFrameCount_; }
  float videoFramerate() const { return videoFramerate_; }
  float videoDurationInSeconds() const { return videoDurationInSeconds_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const TrackOutput& assetReaderAudioOutput() const { return assetReaderAudioOutput_; }
  const TrackOutput& assetReaderVideoOutput() const { return assetReaderVideoOutput_; }
  const TrackOutput& assetReaderSecondVideoOutput() const { return assetReaderSecondVideoOutput_; }
  // The opened file's facts (none when it could not be opened).
  const std::shared_ptr<platform::media::AssetReader>& movieAsset() const { return movieAsset_; }
  std::shared_ptr<platform::media::AssetReader> assetReader() const;
  const platform::DispatchQueuePtr& mainSerializationQueue() const { return mainSerializationQueue_; }
  const platform::DispatchQueuePtr& rwAudioSerializationQueue() const { return rwAudioSerializationQueue_; }

 private:
  explicit VideoReaderIOS(const platform::URL& url);

  platform::URL url_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> audioFinished_{false};
  std::atomic<bool> videoFinished_{false};
  std::atomic<int32_t> frameNum_{0};
  std::atomic<int32_t> approximateFrameCount_{0};
  std::atomic<float> videoFramerate_{0};
  std::atomic<float> videoDurationInSeconds_{0};
  int32_t width_ = 0;
  int32_t height_ = 0;
  TrackOutput assetReaderAudioOutput_;
  TrackOutput assetReaderVideoOutput_;
  TrackOutput assetReaderSecondVideoOutput_;
  std::shared_ptr<platform::media::AssetReader> movieAsset_;
  platform::ErrorPtr openError_;
  mutable std::mutex readerMutex_;  // set-up on the reader's queue, cancel from anywhere
  std::shared_ptr<platform::media::AssetReader> assetReader_;
  platform::DispatchQueuePtr mainSerializationQueue_;
  platform::DispatchQueuePtr rwAudioSerializationQueue_;
  mutable std::mutex rangeMutex_;
  platform::media::TimeRange timeRange_;
};
