#pragma once
// Delivers the decoded frames of a clip to the offline exporters, one frame (or one pair) per
// request, over three layouts: a front/back pair of lens files (two readers), a single file, and
// a file with two video tracks (top = first track, bottom = second). Each request's completion
// tells whether a missing frame is the normal end of the clip or a failure.
// Start and get operations return at once; completions and delegate calls arrive on the
// high-priority global queue, except the early answers for a missing reader, which run on the
// caller's thread. One request in flight at a time: the next one follows its completion.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "OmniraKit/Export/VideoReaderIOS.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinatorDelegate.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

class ZVVideoReaderCoordinator : public std::enable_shared_from_this<ZVVideoReaderCoordinator> {
 public:
  using SampleBufferPtr = platform::media::SampleBufferPtr;
  using TrackOutput = VideoReaderIOS::TrackOutput;
  // (front or top, back or bottom, finished); buffers are the receiver's.
  using PairCompletion = std::function<void(SampleBufferPtr first, SampleBufferPtr second, bool finished)>;
  using SingleCompletion = std::function<void(SampleBufferPtr buffer, bool finished)>;

  static std::shared_ptr<ZVVideoReaderCoordinator> initWithFrontURL(const platform::URL& frontURL, const platform::URL& backURL,
                                                                    platform::media::TimeRange timeRange);
  static std::shared_ptr<ZVVideoReaderCoordinator> initWithSingleURL(const platform::URL& singleURL,
                                                                     platform::media::TimeRange timeRange);

  void startReadingAndGrabFirstFrame(PairCompletion completion);
  void startReadingAndGrabFirstSingleFrame(SingleCompletion completion);
  void startReadingAndGrabFirstDualTrackFrame(PairCompletion completion);
  void getDualFrameBufferWithCompletion(PairCompletion completion);
  void getFrameBufferWithCompletion(SingleCompletion completion);
  void getDualTrackFrameBuffersWithCompletion(PairCompletion completion);
  void getFrameFromReader(const std::shared_ptr<VideoReaderIOS>& reader, const VideoReaderIOS::FrameCallback& completion);
  void getDualTrackFrameFromReader(const std::shared_ptr<VideoReaderIOS>& reader,
                                   const VideoReaderIOS::DualTrackFrameCallback& completion);
  // The end test: the current reader's frame number is at least maxframe − 5.
  bool isFinishedWithCurrentFrame(int32_t frameNumber) const;
  void cancel();
  // Nothing enters the coordinator's group, so there is nothing to leave: a no-op.
  void signalNextFrameBuffer();
  // The delivery steps of the single and dual-track modes.
  void singleHandlerCompletion(SingleCompletion completion);
  void singleDualTrackHandlerCompletion(PairCompletion completion);

  int32_t maxframe() const { return maxframe_; }
  void setMaxframe(int32_t maxframe) { maxframe_ = maxframe; }
  std::shared_ptr<ZVVideoReaderCoordinatorDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVVideoReaderCoordinatorDelegate> delegate);
  // The audio output a writer should copy from.
  TrackOutput audioOutput() const;
  const std::optional<platform::URL>& frontURL() const { return frontURL_; }
  const std::optional<platform::URL>& backURL() const { return backURL_; }
  const std::optional<platform::URL>& singleURL() const { return singleURL_; }
  const std::shared_ptr<VideoReaderIOS>& frontReader() const { return frontReader_; }
  const std::shared_ptr<VideoReaderIOS>& backReader() const { return backReader_; }
  const std::shared_ptr<VideoReaderIOS>& singleReader() const { return singleReader_; }
  std::shared_ptr<VideoReaderIOS> currentFrameReader() const;
  platform::media::TimeRange timeRange() const;
  void setTimeRange(platform::media::TimeRange timeRange);

 private:
  ZVVideoReaderCoordinator() = default;
  // Sets maxframe from the readers' frame counts when it is still 0.
  void fillMaxframe();
  // Asks a reader for its next frame and keeps the outputs it hands over.
  void grabFrontFrame();
  void grabBackFrame();
  void grabSingleFrame();
  void grabDualTrackFrame();
  // Starts a reader; once it has (or has failed), grabs its first frame with `grab` and runs
  // `then`, on the reader's queue.
  void startReader(const std::shared_ptr<VideoReaderIOS>& reader, void (ZVVideoReaderCoordinator::*grab)(),
                   std::function<void()> then);
  void deliverFrontBackPair(PairCompletion completion);
  // Copies one buffer from each output and answers the pair completion.
  void deliverPair(const TrackOutput& first, const TrackOutput& second, const PairCompletion& completion);
  int32_t currentFrameNumber() const;
  // A missing frame is the clip's end only when every reader started.
  bool finishedAfterMissingFrame() const;

  std::optional<platform::URL> frontURL_, backURL_, singleURL_;
  std::shared_ptr<VideoReaderIOS> frontReader_, backReader_, singleReader_;
  std::atomic<int32_t> maxframe_{0};
  std::atomic<bool> startFailed_{false};

  mutable std::mutex mutex_;  // the stored outputs, the delegate, the current reader and the range
  std::weak_ptr<ZVVideoReaderCoordinatorDelegate> delegate_;
  TrackOutput audioOutput_;
  TrackOutput frontOutputVideo_, frontOutputAudio_, backOutputVideo_;
  TrackOutput singleOutputVideo_, singleTopOutputVideo_, singleBottomOutputVideo_;
  std::shared_ptr<VideoReaderIOS> currentFrameReader_;
  platform::media::TimeRange timeRange_;
};
