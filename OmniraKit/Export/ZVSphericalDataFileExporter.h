#pragma once
// Writes one side data file of an unstitched 360° movie: the warp file (each frame's seam) or the
// nadir file (each frame's nadir offsets). It reads the frame pairs one at a time through a video
// reader coordinator, serves each pair to a renderer whose destination collects the frame's data,
// counts the finished passes and, at the end of the source, has the destination's serializer
// write the file.
//
// Threads: pair deliveries and progress for read frames arrive on the high-priority global
// queue, readiness and the start on the default-priority one, pass completions on the renderer's
// completion threads. The progress handler runs on whichever of these ends the step; it is called
// with finished YES exactly once per run, and nothing reaches it (nor the output file) after that.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "OmniraKit/Export/ZVVideoReaderCoordinator.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinatorDelegate.h"
#include "OmniraKit/Renderer/ZVFileDestinationCompletionDelegate.h"
#include "OmniraKit/Export/ZVSphericalVideoFrameSource.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

class ZVERSStabilizationParser;
class ZVRenderer;
class ZVSphericalVideoAssetProvider;

inline constexpr std::string_view kZVSphericalDataFileExporterErrorDomain = "ZVSphericalDataFileExporter";
inline constexpr int64_t kZVSphericalDataFileExporterCancelCode = 479;

enum ZVSphericalDataFileType : uint64_t {
  ZVSphericalDataFileTypeWarp = 0,
  ZVSphericalDataFileTypeNadir = 1,
};

class ZVSphericalDataFileExporter : public ZVSphericalVideoFrameSource,
                                    public ZVVideoReaderCoordinatorDelegate,
                                    public ZVFileDestinationCompletionDelegate,
                                    public std::enable_shared_from_this<ZVSphericalDataFileExporter> {
 public:
  // Error codes of kZVSphericalDataFileExporterErrorDomain.
  enum ErrorCode : int64_t {
    kNotAValidVideo = 115,
    kNoPixelBuffers = 542,
    kWriteFailed = 620,
    kNoSerializer = 621,
    kCannotStart = 789,
  };

  // (exporter, frame number, output URL or none, finished, error, progress 0…1).
  using ProgressHandler =
      std::function<void(const std::shared_ptr<ZVSphericalDataFileExporter>& exporter, int32_t frame,
                         const std::optional<platform::URL>& outputURL, bool finished, const platform::ErrorPtr& error,
                         double progress)>;
  using PairCompletion = ZVVideoReaderCoordinator::PairCompletion;

  // None for no provider, a stitched one, or a data-file type other than warp (0) and nadir (1).
  // `options` is a dictionary (or null) handed unchanged to the renderer.
  static std::shared_ptr<ZVSphericalDataFileExporter> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options, platform::gpu::DevicePtr device);
  // The same on the system's default device.
  static std::shared_ptr<ZVSphericalDataFileExporter> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options);
  ~ZVSphericalDataFileExporter() override;

  // Starts the run; once per exporter.
  void startWithProgressHandler(ProgressHandler handler);
  // Ends the run with error 479.
  void cancel();

  // The frame source: the slot and the provider's answers are the base's.
  void rendererFailed(const platform::ErrorPtr& error) override;
  bool mediaNeedsToBeStitched() const { return true; }

  // The coordinator's and the destination's reports.
  void updateForCurrentFrame(int32_t frameNumber) override;
  void doneWithPassWithError(const platform::ErrorPtr& error) override;

  // Chooses the pair reading callback for the source's layout (the start's first step); error
  // 115 for a source of one buffer per frame.
  platform::ErrorPtr setupVideoProgress();
  // Announced by set-up on the default-priority queue; starts a start that came first.
  void readyForPixelBuffers();
  // 0 … 1 through the read range; 0 before the first pair.
  double currentPercent() const;
  // current / percent when both are positive, else tempGuessTotalFrames.
  int32_t oldProgressTotalFromPercent(double percent, int32_t current) const;

  uint64_t dataFileType() const { return dataFileType_; }
  const platform::URL& outputURL() const { return outputURL_; }
  const platform::Value& options() const { return options_; }
  const std::shared_ptr<ZVRendererDestination>& fileDestination() const { return fileDestination_; }
  const std::shared_ptr<ZVVideoReaderCoordinator>& coordinator() const { return coordinator_; }
  std::shared_ptr<ZVRenderer> renderer() const;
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
  void setDataFileExporterProgressBlock(ProgressHandler handler);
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

 private:
  ZVSphericalDataFileExporter(std::shared_ptr<ZVSphericalVideoAssetProvider> provider, platform::URL outputURL)
      : ZVSphericalVideoFrameSource(std::move(provider)), outputURL_(std::move(outputURL)) {}
  void commonInit();
  void startDataFileGeneration();
  // The pair reading callback: (first, second, finished), with the messages of the two missing
  // buffers' names.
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
  // Calls the handler with finished YES and releases the renderer; after claimFinish.
  void finishWithCurrentFrame(int32_t frame, double progress, const std::optional<platform::URL>& outputURL,
                              const platform::ErrorPtr& error);
  void cleanup();
  ProgressHandler progressHandler() const;
  static platform::ErrorPtr makeError(int64_t code, std::string_view message);

  platform::gpu::DevicePtr device_;
  platform::URL outputURL_;
  platform::Value options_;
  uint64_t dataFileType_ = ZVSphericalDataFileTypeWarp;
  std::shared_ptr<ZVRendererDestination> fileDestination_;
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
  ZVRendererPunch rendererPunch_;

  mutable std::mutex mutex_;  // the renderer, the callbacks, readiness, the end and the stored error
  std::shared_ptr<ZVRenderer> renderer_;
  ProgressHandler dataFileExporterProgressBlock_;
  PairCompletion progressBlock_;
  PairCompletion dualTrackProgressBlock_;
  bool rendererIsReady_ = false;
  std::function<void()> rendererReadyBlock_;
  bool finished_ = false;
  platform::ErrorPtr rendererFailedError_;
};
