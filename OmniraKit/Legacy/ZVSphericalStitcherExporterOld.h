#pragma once
// Exports a 360° clip or photo through the older renderer: a stitched equirectangular movie, a
// reframed movie following a director track or keyframes, a reframed movie made from a photo and
// its director track, or a still. The run itself — set-up of modes, sizes and time ranges, the
// reader loop, held frames inside moments, progress, stills, the finish with its metadata and
// sound step, the one failure path and its temporary files — is the stitcher export run
// (`ZVSphericalStitcherExporter`) that this class drives through its older renderer: it is the
// renderer's frame source and writer destination and hands each frame and buffer to the run.
//
// Threads: as the run's (see its header). The older renderer tells of its readiness on a GPU
// completion or background thread; the run's first read waits for it, whichever comes first.
// One exporter performs one export.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "OmniraKit/Export/ZVExportMomentSections.h"
#include "OmniraKit/Export/ZVExportStartGate.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"
#include "OmniraKit/Export/ZVStitcherExportRendererAdapter.h"
#include "OmniraKit/Legacy/ZVPixelBufferProviderOld.h"
#include "OmniraKit/Legacy/ZVWriterProvider.h"

class ZVSphericalNewRenderer;

// Option keys; the values are the ones the newer exporter reads, so one dictionary serves both.
inline constexpr std::string_view kZVSphericalStitcherExporterOldERSModeOnKey = kZVSphericalStitcherExporterERSModeOnKey;
inline constexpr std::string_view kZVSphericalStitcherExporterOldThumbnailStitchModeKey =
    kZVSphericalStitcherExporterThumbnailStitchModeKey;
inline constexpr std::string_view kZVSphericalStitcherExporterOldVideoExportSizeKey =
    kZVSphericalStitcherExporterVideoExportSizeKey;
inline constexpr std::string_view kZVSphericalStitcherExporterOldVideoExportRangeKey =
    kZVSphericalStitcherExporterVideoExportRangeKey;
inline constexpr std::string_view kZVSphericalStitcherExporterOldZVMFStabilizationStateKey =
    kZVSphericalStitcherExporterZVMFStabilizationStateKey;
inline constexpr std::string_view kZVSphericalStitcherExporterOldMotionBlurEnabledKey =
    kZVSphericalStitcherExporterMotionBlurEnabledKey;
inline constexpr int64_t kZVSphericalStitcherExporterOldCancelCode = kZVSphericalStitcherExporterCancelCode;

// Told once per movie export, with the first written frame's thumbnail.
class ZVSphericalStitcherExporterOldDelegate {
 public:
  virtual ~ZVSphericalStitcherExporterOldDelegate() = default;
  virtual void thumbnailAvailable(const ZVSphericalUtilities::Image& thumbnail, const platform::URL& exportURL) = 0;
};

class ZVSphericalStitcherExporterOld : public ZVPixelBufferProviderOld,
                                       public ZVWriterProvider,
                                       public ZVStitcherExportRendererAdapter,
                                       public std::enable_shared_from_this<ZVSphericalStitcherExporterOld> {
 public:
  using Time = platform::media::Time;
  using TimeRange = platform::media::TimeRange;
  using Image = ZVSphericalUtilities::Image;
  using Provider = ZVSphericalStitcherExporter::Provider;
  using Run = ZVSphericalStitcherExporter;

  // (exporter, current frame, progress 0…1, output URL, thumbnail, finished, error)
  using ProgressHandler = std::function<void(ZVSphericalStitcherExporterOld*, int32_t, double,
                                             std::optional<platform::URL>, Image, bool, platform::ErrorPtr)>;
  // (exporter, current frame, total frames, output URL, thumbnail, finished, error)
  using CountingProgressHandler = std::function<void(ZVSphericalStitcherExporterOld*, int32_t, int32_t,
                                                     std::optional<platform::URL>, Image, bool, platform::ErrorPtr)>;
  // (exporter, thumbnail, stitched frame, error)
  using FirstFrameHandler = std::function<void(ZVSphericalStitcherExporterOld*, Image, Image, platform::ErrorPtr)>;

  // The designated initialiser: the whole clip is (zero, +∞); writer output type 3; options a
  // dictionary or null; the state an engine blob or empty (no keyframing then); the system device.
  static std::shared_ptr<ZVSphericalStitcherExporterOld> initWithSphericalAssetProvider(
      Provider provider, TimeRange additionalTimeRangeOnAsset, uint64_t writerOutputType,
      std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
      platform::gpu::DevicePtr device = nullptr);
  static std::shared_ptr<ZVSphericalStitcherExporterOld> initWithSphericalAssetProvider(
      Provider provider, std::optional<platform::URL> outputURL, platform::Value options = {},
      platform::ByteView keyframingState = {}, platform::gpu::DevicePtr device = nullptr);
  ~ZVSphericalStitcherExporterOld() override;

  static TimeRange wholeClip() { return Run::wholeClip(); }
  // Playing sections of the output between S and E, relative to S, and the held time they leave.
  static std::optional<std::vector<TimeRange>> timeShiftRangesFromMoments(const KeyframingPlayer::Moments* moments,
                                                                          const Time& startTime, const Time& endTime) {
    return ZVExportMomentSections::timeShiftRangesFromMoments(moments, startTime, endTime);
  }
  static double shiftedTimeInSecondsFromTimeShiftRanges(const std::optional<std::vector<TimeRange>>& ranges,
                                                        const Time& totalDuration, bool repeatLastFrame) {
    return ZVExportMomentSections::shiftedTimeInSecondsFromTimeShiftRanges(ranges, totalDuration, repeatLastFrame);
  }
  // The output step at a frame rate, to the nearest nanosecond (33333333 ns at 30 fps).
  static Time presentationStepForFrameRate(float frameRate);

  // Client operations.
  void startStitchingWithProgressHandler(ProgressHandler handler);
  void startStitchingWithCompletionHandler(CountingProgressHandler handler);
  void stitchFirstFrameForVideo(FirstFrameHandler handler);
  void pause() { run_->pause(); }
  void resume() { run_->resume(); }
  void cancel() { run_->cancel(); }
  double currentPercent() const { return run_->currentPercent(); }
  bool freezeFrameInExport() const { return run_->freezeFrameInExport(); }

  std::shared_ptr<ZVSphericalStitcherExporterOldDelegate> exporterDelegate() const;
  void setExporterDelegate(std::weak_ptr<ZVSphericalStitcherExporterOldDelegate> delegate);
  void setAmbisonicAudioEnabled(bool enabled) { run_->setAmbisonicAudioEnabled(enabled); }
  bool ambisonicAudioEnabled() const { return run_->ambisonicAudioEnabled(); }
  // The run: its modes, sizes, time ranges and counters.
  const Run& run() const { return *run_; }
  Run& run() { return *run_; }
  // Stitch level of the renderer: 2 (warp seam) for a photo or a source with a warp file, else 1.
  uint64_t stitchLevel() const;
  bool rendererIsReady() const { return gate_.isOpen(); }
  const platform::gpu::DevicePtr& device() const { return device_; }

  // ZVPixelBufferProviderOld.
  bool hasNewPixelBuffer() override { return run_->hasNewPixelBuffer(); }
  bool mediaNeedsToBeStitched() override;
  int64_t sourceProjection() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override { return run_->getCurrentFrameData(); }
  void clearCurrentPixelBuffer() override { run_->clearCurrentPixelBuffer(); }
  platform::Value getEACOverlapScales() override;
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() override;
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override { return run_->getWarpSerializer(); }
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override { return run_->getNadirSerializer(); }
  void readyForPixelBuffers() override;
  // Keeps the error (`rendererFailedError`), then fails the run with it.
  void rendererFailed(const platform::ErrorPtr& error) override;
  platform::ErrorPtr rendererFailedError() const;
  // The current frame's fields one at a time (taking the buffers marks the frame taken).
  std::vector<platform::media::PixelBufferPtr> getCurrentPixelBuffer() { return run_->getCurrentPixelBuffer(); }
  platform::simd_float4x4 getCurrentFrameStabilizationMatrix() { return run_->getCurrentFrameStabilizationMatrix(); }
  platform::simd_float4x4 getCurrentFrameIORIMatrix() { return run_->getCurrentFrameIORIMatrix(); }
  std::optional<int64_t> getCurrentFrameERSStabilizationArrayIndex() {
    return run_->getCurrentFrameERSStabilizationArrayIndex();
  }
  std::shared_ptr<ZVSphericalFrameMetadata> getCurrentFrameMetadata() { return run_->getCurrentFrameMetadata(); }
  // ZVWriterProvider.
  platform::Size pixelBufferSize() override { return run_->pixelBufferSize(); }
  platform::media::PixelBufferPtr createPixelBuffer() override { return run_->createPixelBuffer(); }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override {
    run_->doneWithPixelBuffer(pixelBuffer, error);
  }
  // ZVStitcherExportRendererAdapter.
  platform::ErrorPtr createRenderer() override;
  platform::ErrorPtr render(const ZVRendererPunch& punch) override;
  void whenReady(std::function<void()> start) override { gate_.whenOpen(std::move(start)); }
  void releaseRenderer() override;

  // Test and tool seams.
  void setFrameRequest(Run::FrameRequest request) { run_->setFrameRequest(std::move(request)); }
  void setTemporaryDirectory(std::filesystem::path directory) { run_->setTemporaryDirectory(std::move(directory)); }
  // One pass in place of the older renderer (tools and tests): no renderer is made, and the pass
  // takes the frame and hands a buffer back through this exporter as the renderer does; whoever
  // installs it also tells of readiness.
  using RenderPass = std::function<platform::ErrorPtr(const ZVRendererPunch&)>;
  void setRenderPass(RenderPass pass) { renderPass_ = std::move(pass); }
  std::shared_ptr<ZVSphericalNewRenderer> renderer() const;

  // Kept for clients; the export never reads them.
  bool appInBackground() const { return appInBackground_.load(); }
  void setAppInBackground(bool inBackground) { appInBackground_.store(inBackground); }
  bool writerIsReady() const { return writerIsReady_.load(); }
  void setWriterIsReady(bool ready) { writerIsReady_.store(ready); }
  // Background-task hooks: a desktop process keeps running in the background, so they do nothing.
  void startBackgroundTask() {}
  void endBackgroundTask() {}
  void appEnterBackground() {}
  void appBackInForeground() {}

 private:
  class DelegateRelay;
  ZVSphericalStitcherExporterOld() = default;

  std::shared_ptr<Run> run_;
  platform::gpu::DevicePtr device_;
  ZVExportStartGate gate_;
  std::shared_ptr<DelegateRelay> delegateRelay_;
  RenderPass renderPass_;
  mutable std::mutex rendererMutex_;
  std::shared_ptr<ZVSphericalNewRenderer> renderer_;
  platform::ErrorPtr rendererFailedError_;
  std::atomic<bool> appInBackground_{false}, writerIsReady_{false};
};
