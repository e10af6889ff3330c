#pragma once
// One run that writes a side data file of an unstitched 360° movie (the warp file or the nadir
// file), whatever renderer computes the rows: it reads the frame pairs one at a time through a
// video reader coordinator, fills the frame slot with each pair, has the owner render it, counts
// the finished frames and, at the end of the source, has the renderer's serializer write the
// file. The exporters derive from it and add their renderer.
//
// Threads: pair deliveries and progress for read frames arrive on the high-priority global
// queue, readiness and the start on the default-priority one, frame completions on the
// renderer's completion threads. The end is reported exactly once per run, and nothing reaches
// the client (nor the output file) after that.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/Export/ZVSphericalVideoFrameSource.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinator.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinatorDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"
#include "platform/ui/Geometry.h"

class ZVWarpSerializer;
class ZVNadirSerializer;

class ZVSphericalDataFileRun : public ZVSphericalVideoFrameSource,
                               public ZVVideoReaderCoordinatorDelegate,
                               public std::enable_shared_from_this<ZVSphericalDataFileRun> {
 public:
  // Error codes of the run's domain.
  enum ErrorCode : int64_t {
    kNotAValidVideo = 115,
    kCancelled = 479,
    kNoPixelBuffers = 542,
    kWriteFailed = 620,
    kNoSerializer = 621,
    kCannotStart = 789,
  };
  using PairCompletion = ZVVideoReaderCoordinator::PairCompletion;
  // The client's progress handler without the exporter: (frame, URL or none, finished, error,
  // progress).
  using ReportHandler = std::function<void(int32_t frame, const std::optional<platform::URL>& outputURL, bool finished,
                                           const platform::ErrorPtr& error, double progress)>;

  ~ZVSphericalDataFileRun() override;

  // Ends the run with error 479.
  void cancel();
  // Stores the error and fails the run with it; before the start, the start reports it.
  void rendererFailed(const platform::ErrorPtr& error) override;
  void updateForCurrentFrame(int32_t frameNumber) override;

  // Chooses the pair reading callback for the source's layout (the start's first step); error
  // 115 for a source of one buffer per frame.
  platform::ErrorPtr setupVideoProgress();
  // 0 … 1 through the read range; 0 before the first pair.
  double currentPercent() const;
  // current / percent when both are positive, else tempGuessTotalFrames.
  int32_t oldProgressTotalFromPercent(double percent, int32_t current) const;

  uint64_t dataFileType() const { return dataFileType_; }
  bool isWarpFile() const { return dataFileType_ == 0; }
  const platform::URL& outputURL() const { return outputURL_; }
  const platform::Value& options() const { return options_; }
  const std::shared_ptr<ZVVideoReaderCoordinator>& coordinator() const { return coordinator_; }
  float frameRate() const { return frameRate_; }
  float isogDelay() const { return isogDelay_; }
  const platform::media::TimeRange& outputClipTimeRange() const { return outputClipTimeRange_; }
  platform::media::Time dataExportDuration() const { return dataExportDuration_; }
  platform::media::Time startingPresentationTime() const { return startingPresentationTime_; }
  platform::media::Time latestPresentationTime() const;
  platform::ErrorPtr rendererFailedError() const;
  // The pair reading callbacks set by the start (front/back or two-track reading), or none.
  PairCompletion progressBlock() const;
  PairCompletion dualTrackProgressBlock() const;
  bool rendererIsReady() const;
  bool firstLoopStarted() const { return firstLoopStarted_; }
  bool finishedWriting() const { return finishedWriting_; }
  // The run has reported its end.
  bool finished() const;
  int32_t totalFrames() const { return totalFrames_; }
  void setTotalFrames(int32_t v) { totalFrames_ = v; }
  int32_t numFramesProcessed() const { return numFramesProcessed_; }
  void setNumFramesProcessed(int32_t v) { numFramesProcessed_ = v; }
  int32_t currentSourceFrame() const { return currentSourceFrame_; }
  void setCurrentSourceFrame(int32_t v) { currentSourceFrame_ = v; }
  bool getAppInBackground() const;
  void setAppInBackground(bool inBackground);
  // Nothing on this host.
  void startBackgroundTask() {}
  void endBackgroundTask() {}
  void appEnterBackground() {}
  void appBackInForeground() {}

 protected:
  ZVSphericalDataFileRun(std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType,
                         platform::URL outputURL, platform::Value options, std::string_view errorDomain);

  // The owner's part of a frame: render the frame waiting in the slot. An error fails the run;
  // success is told later through frameDone().
  virtual platform::ErrorPtr renderWaitingFrame() = 0;
  // The serializers the renderer filled, for the file's type.
  virtual std::shared_ptr<ZVWarpSerializer> writingWarpSerializer() const = 0;
  virtual std::shared_ptr<ZVNadirSerializer> writingNadirSerializer() const = 0;
  // The end's clean-up: let go of the renderer.
  virtual void releaseRenderer() = 0;

  // The client's handler, called with the owner (of type Self) as the exporter.
  template <class Self, class Handler>
  void setClientHandler(Handler handler) {
    ReportHandler report;
    if (handler) {
      const std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(shared_from_this());
      report = [weak, handler = std::move(handler)](int32_t frame, const std::optional<platform::URL>& url,
                                                     bool finished, const platform::ErrorPtr& error, double progress) {
        if (const auto self = weak.lock()) handler(self, frame, url, finished, error, progress);
      };
    }
    std::lock_guard lock(mutex_);
    clientHandler_ = std::move(report);
  }
  // The end may come on one of the renderer's own completion threads, which must not tear down
  // the queues they run on: the renderer goes on another thread.
  static void releaseOnAnotherThread(std::shared_ptr<void> renderer);

  // Construction: the queues, the provider's set-up, the options dictionary, the rates and the
  // reader over the clip range.
  void setUpReading();
  // The start of the file's rows: the clip start plus the telemetry offset.
  platform::media::Time startingOffset() const;
  // The renderer's working size for the source at the highest quality.
  platform::Size workingTextureSize() const;
  // The renderer is ready: runs a start that came first. Either order starts the run once.
  void markRendererReady();
  // Starts the run: `preflight` (an owner's reason it cannot run) or the reading set-up's error
  // ends it at once; otherwise reading starts when the renderer is ready.
  void startRun(platform::ErrorPtr preflight = nullptr);
  // One frame the renderer finished, or the error it failed with.
  void frameDone(const platform::ErrorPtr& error);
  platform::ErrorPtr makeError(int64_t code, std::string_view message) const;
  // 789 "Couldn't start warp file generation." (or nadir).
  platform::ErrorPtr cannotStartError() const;

  platform::Value options_;

 private:
  void startDataFileGeneration();
  // The pair reading callback: (first, second, finished), with the names of the two buffers for
  // the messages of a missing one.
  PairCompletion makePairCallback(std::string_view firstName, std::string_view secondName);
  void createSampleBufferForFrontVideoRef(platform::media::SampleBufferPtr first, platform::media::SampleBufferPtr second);
  void processLoop();
  // The next pending pair's buffers (first, second) and the frame's metadata; empty when none.
  struct FrameEntry {
    std::vector<platform::media::PixelBufferPtr> pixelBuffers;
    std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata;
  };
  FrameEntry nextFrameData();
  void loop();
  void sourceFinished();
  void finishDataFileGeneration();
  void failWithError(const platform::ErrorPtr& error);
  void cancelCoordinator();
  // Claims the run's one end; false when it has ended already.
  bool claimFinish();
  // Reports the end with finished YES and lets go of the renderer; after claimFinish.
  void finishWithCurrentFrame(int32_t frame, double progress, const std::optional<platform::URL>& outputURL,
                              const platform::ErrorPtr& error);
  void reportProgress(int32_t frame, const std::optional<platform::URL>& outputURL, bool finished,
                      const platform::ErrorPtr& error, double progress);

  std::string errorDomain_;
  platform::URL outputURL_;
  uint64_t dataFileType_ = 0;
  std::shared_ptr<ZVVideoReaderCoordinator> coordinator_;
  float frameRate_ = 0;
  float isogDelay_ = 0;
  platform::media::TimeRange additionalClipTimeRange_;
  platform::media::TimeRange outputClipTimeRange_;
  platform::media::Time dataExportDuration_ = platform::media::Time::zero();
  platform::media::Time startingPresentationTime_;
  std::atomic<int32_t> tempGuessTotalFrames_{0};

  std::shared_ptr<platform::DispatchQueue> queue_;
  std::shared_ptr<platform::DispatchQueue> appInBackgroundQueue_;

  // On queue_.
  std::vector<std::pair<platform::media::SampleBufferPtr, platform::media::SampleBufferPtr>> sampleBuffers_;
  platform::media::Time latestPresentationTime_;
  // On appInBackgroundQueue_.
  bool appInBackground_ = false;

  std::atomic<bool> firstLoopStarted_{false};
  std::atomic<bool> finishedWriting_{false};
  std::atomic<int32_t> totalFrames_{0};
  std::atomic<int32_t> numFramesProcessed_{0};
  std::atomic<int32_t> currentSourceFrame_{0};

  mutable std::mutex mutex_;  // the callbacks, readiness, the start, the end and the stored error
  ReportHandler clientHandler_;
  bool started_ = false;
  PairCompletion progressBlock_;
  PairCompletion dualTrackProgressBlock_;
  bool rendererIsReady_ = false;
  std::function<void()> rendererReadyBlock_;
  bool finished_ = false;
  platform::ErrorPtr rendererFailedError_;
};
