#pragma once
// Renders a 360° clip or photo offline through the renderer and writes a stitched equirectangular
// or reframed ("punch") movie or still. The set-up, at creation, derives the mode, the sizes and
// the time ranges from the provider, its director track and the keyframing state; a start runs
// one frame at a time: read, fill the frame slot, render into a buffer of the writer's pool, park
// it, append it when the writer asks, read the next one. Moments of a keyframing state hold the
// picture while output time runs on; the sound is then cut into the playing sections afterwards.
// Every end reaches the client once, through the first of its handlers that is set.
//
// Threads: creation and the starts on the caller's thread; reading callbacks on the reader's
// queue; repeated and photo frames on the default-priority global queue; rendered buffers on the
// renderer's hand-over thread; appends on the writer's video queue. Handlers are called on the
// thread that ends the work. `queue` orders the frame hand-over, `loopQueue` the loop steps and
// the pause flags, `pixelBufferSerialQueue` the frame slot; counters and times sit under a mutex.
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

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinator.h"
#include "OmniraKit/Export/ZVExportTemporaryMovie.h"
#include "OmniraKit/Export/ZVStitcherExportRendererAdapter.h"
#include "OmniraKit/Export/ZVVideoReaderCoordinatorDelegate.h"
#include "OmniraKit/Export/ZVVideoWriter.h"
#include "OmniraKit/Export/ZVVideoWriterCoordinatorDelegate.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Renderer/ZVDestinationPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URL.h"
#include "platform/ui/Geometry.h"

class MotionMap;
class ZVSphericalStitcherExporter;

// Option keys; each value equals its name.
inline constexpr std::string_view kZVSphericalStitcherExporterERSModeOnKey = "kZVSphericalStitcherExporterERSModeOnKey";
inline constexpr std::string_view kZVSphericalStitcherExporterZVMFStabilizationStateKey =
    "kZVSphericalStitcherExporterZVMFStabilizationStateKey";
inline constexpr std::string_view kZVSphericalStitcherExporterMotionBlurEnabledKey =
    "kZVSphericalStitcherExporterMotionBlurEnabledKey";
inline constexpr std::string_view kZVSphericalStitcherExporterThumbnailStitchModeKey =
    "kZVSphericalStitcherExporterThumbnailStitchModeKey";
// A dictionary {"width", "height"} of numbers, or a platform::Size object.
inline constexpr std::string_view kZVSphericalStitcherExporterVideoExportSizeKey =
    "kZVSphericalStitcherExporterVideoExportSizeKey";
// Declared for clients; the exporter does not read it.
inline constexpr std::string_view kZVSphericalStitcherExporterVideoExportRangeKey =
    "kZVSphericalStitcherExporterVideoExportRangeKey";

inline constexpr int32_t kZVSphericalStitcherExporterCancelCode = 499;

// Told once per movie export, with the first appended frame's thumbnail.
class ZVSphericalStitcherExporterDelegate {
 public:
  virtual ~ZVSphericalStitcherExporterDelegate() = default;
  virtual void thumbnailAvailable(const ZVSphericalUtilities::Image& thumbnail, const platform::URL& exportURL) = 0;
};

class ZVSphericalStitcherExporter : public ZVPixelBufferProvider,
                                    public ZVDestinationPixelBufferProvider,
                                    public ZVVideoReaderCoordinatorDelegate,
                                    public ZVVideoWriterCoordinatorDelegate,
                                    public std::enable_shared_from_this<ZVSphericalStitcherExporter> {
 public:
  using Time = platform::media::Time;
  using TimeRange = platform::media::TimeRange;
  using Image = ZVSphericalUtilities::Image;
  using SampleBufferPtr = platform::media::SampleBufferPtr;
  using PixelBufferPtr = platform::media::PixelBufferPtr;
  using Provider = std::shared_ptr<ZVSphericalAssetProviderProtocol>;

  // (exporter, current frame, progress 0…1, output URL, thumbnail, finished, error)
  using ProgressHandler = std::function<void(ZVSphericalStitcherExporter*, int32_t, double,
                                             std::optional<platform::URL>, Image, bool, platform::ErrorPtr)>;
  // (exporter, current frame, total frames, output URL, thumbnail, finished, error)
  using CountingProgressHandler = std::function<void(ZVSphericalStitcherExporter*, int32_t, int32_t,
                                                     std::optional<platform::URL>, Image, bool, platform::ErrorPtr)>;
  // (exporter, thumbnail, stitched frame, error)
  using FirstFrameHandler = std::function<void(ZVSphericalStitcherExporter*, Image, Image, platform::ErrorPtr)>;
  using PairReadingCallback = ZVVideoReaderCoordinator::PairCompletion;
  using SingleReadingCallback = ZVVideoReaderCoordinator::SingleCompletion;
  // One rendering pass in place of a renderer (tools and tests): it pulls the frame slot and hands
  // a buffer of destination() back like the renderer does; an error it returns is taken as the
  // renderer's refusal of the pass.
  using RenderPass = std::function<platform::ErrorPtr(const ZVRendererPunch&)>;
  // Asks for the first (true) or the next frame in place of a reader coordinator; the answer goes
  // to the reading callback that is set.
  using FrameRequest = std::function<void(bool first)>;

  // The designated initialiser: the whole clip is (zero, +∞); writer output type 3; options a
  // dictionary or null; the state an engine blob or empty (no keyframing then).
  static std::shared_ptr<ZVSphericalStitcherExporter> initWithSphericalAssetProvider(
      Provider provider, TimeRange additionalTimeRangeOnAsset, uint64_t writerOutputType,
      std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
      platform::gpu::DevicePtr device = nullptr);
  static std::shared_ptr<ZVSphericalStitcherExporter> initWithSphericalAssetProvider(
      Provider provider, std::optional<platform::URL> outputURL, platform::Value options = {},
      platform::ByteView keyframingState = {}, platform::gpu::DevicePtr device = nullptr);
  ~ZVSphericalStitcherExporter() override;

  static TimeRange wholeClip() { return TimeRange::make(Time::zero(), Time::positiveInfinity()); }

  // Client operations.
  void startStitchingWithProgressHandler(ProgressHandler handler);
  void startStitchingWithCompletionHandler(CountingProgressHandler handler);
  void stitchFirstFrameForVideo(FirstFrameHandler handler);
  void pause();
  void resume();
  void cancel();
  bool freezeFrameInExport() const;
  double currentPercent() const;

  // Playing sections of the output between S and T, relative to S; none without moments.
  static std::optional<std::vector<TimeRange>> timeShiftRangesFromMoments(const KeyframingPlayer::Moments* moments,
                                                                          const Time& startTime, const Time& endTime);
  // The held time: gaps between sections, plus the tail after the last with `repeatLastFrame`.
  static double shiftedTimeInSecondsFromTimeShiftRanges(const std::optional<std::vector<TimeRange>>& ranges,
                                                        const Time& totalDuration, bool repeatLastFrame);
  // Whole frames of `seconds` at `frameRate`, to the nearest: a float quotient of 59.999996 is 60.
  static int32_t framesInSeconds(double seconds, float frameRate);

  // ZVPixelBufferProvider.
  bool hasNewPixelBuffer() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  void rendererFailed(const platform::ErrorPtr& error) override;
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override;
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override;
  // ZVDestinationPixelBufferProvider.
  PixelBufferPtr createPixelBuffer() override;
  void doneWithPixelBuffer(const PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override;
  platform::Size pixelBufferSize() const override { return writerPixelBufferSize_; }
  // ZVVideoReaderCoordinatorDelegate.
  void updateForCurrentFrame(int32_t frameNumber) override;
  // ZVVideoWriterCoordinatorDelegate.
  void readyForMedia() override;

  // Test and tool seams.
  void setRenderPass(RenderPass pass) { renderPass_ = std::move(pass); }
  void setFrameRequest(FrameRequest request) { frameRequest_ = std::move(request); }
  // The private folder of time-remapped movies ($TMPDIR or /tmp by default).
  void setTemporaryDirectory(std::filesystem::path directory) { temporaryDirectory_ = std::move(directory); }

  // Fields.
  const Provider& assetProvider() const { return assetProvider_; }
  const std::optional<platform::URL>& outputURL() const { return outputURL_; }
  const platform::Value& options() const { return options_; }
  const std::shared_ptr<KeyframingPlayer>& keyframingPlayer() const { return keyframingPlayer_; }
  const std::shared_ptr<MotionMap>& framoraMotionMap() const { return framoraMotionMap_; }
  std::shared_ptr<ZVSphericalStitcherExporterDelegate> exporterDelegate() const { return exporterDelegate_.lock(); }
  void setExporterDelegate(std::weak_ptr<ZVSphericalStitcherExporterDelegate> d) { exporterDelegate_ = std::move(d); }
  bool ambisonicAudioEnabled() const { return ambisonicAudioEnabled_; }
  void setAmbisonicAudioEnabled(bool enabled) { ambisonicAudioEnabled_ = enabled; }
  bool outputPhoto() const { return outputPhoto_; }
  bool writerInPortrait() const { return writerInPortrait_; }
  bool thumbnailStitchMode() const { return thumbnailStitchMode_; }
  bool useERSMode() const { return useERSMode_; }
  bool motionBlurEnabled() const { return motionBlurEnabled_; }
  bool videoWarp() const { return videoWarp_; }
  bool repeatLastFrame() const { return repeatLastFrame_; }
  bool singleFrame() const { return singleFrame_; }
  bool paused() const { return paused_; }
  bool loopStopped() const { return loopStopped_; }
  bool validFileWritten() const { return validFileWritten_; }
  std::optional<uint64_t> ZVMFStabilizationStateNumber() const { return ZVMFStabilizationStateNumber_; }
  uint64_t writerAspectRatio() const { return writerAspectRatio_; }
  uint64_t writerOutputType() const { return writerOutputType_; }
  uint64_t outputProjection() const { return outputProjection_; }
  float frameRate() const { return frameRate_; }
  float framoraFov() const { return framoraFov_; }
  const platform::simd_float4x4& framoraCameraRotation() const { return framoraCameraRotation_; }
  int32_t totalFrames() const;
  int32_t tempGuessTotalFrames() const { return tempGuessTotalFrames_; }
  int32_t numFramesWritten() const;
  int32_t keyframeManagerShiftedFrames() const { return keyframeManagerShiftedFrames_; }
  int32_t exportShiftedFrames() const { return exportShiftedFrames_; }
  platform::Size writerOutputSize() const { return writerOutputSize_; }
  platform::Size writerPixelBufferSize() const { return writerPixelBufferSize_; }
  platform::Size workingTextureSize() const { return workingTextureSize_; }
  platform::Size punchTextureSize() const { return punchTextureSize_; }
  Time videoPresentationStep() const { return videoPresentationStep_; }
  Time exportDuration() const { return exportDuration_; }
  Time keyframingStartTimeShift() const { return keyframingStartTimeShift_; }
  Time endOutputSampleTime() const { return endOutputSampleTime_; }
  Time lastTextureSampleTime() const;
  TimeRange additionalClipTimeRange() const { return additionalClipTimeRange_; }
  TimeRange outputClipTimeRange() const { return outputClipTimeRange_; }
  const std::optional<std::vector<TimeRange>>& timeShiftRanges() const { return timeShiftRanges_; }
  const std::shared_ptr<ZVVideoReaderCoordinator>& coordinator() const { return coordinator_; }
  std::shared_ptr<ZVVideoWriter> writer() const;
  const std::shared_ptr<ZVRendererDestination>& destination() const { return destination_; }
  // The reading callbacks chosen for the source (none for a photo).
  const PairReadingCallback& progressBlock() const { return progressBlock_; }
  const SingleReadingCallback& singleProgressBlock() const { return singleProgressBlock_; }
  const PairReadingCallback& dualTrackProgressBlock() const { return dualTrackProgressBlock_; }
  // Where the movie is written before the sound step, when there is one.
  std::optional<std::filesystem::path> temporaryMoviePath() const;

  // Another renderer
  // The run drives the adapter's renderer instead of making its own; held weakly, as the adapter
  // owns the exporter. Set before the start.
  void setRendererAdapter(std::weak_ptr<ZVStitcherExportRendererAdapter> adapter) {
    rendererAdapter_ = std::move(adapter);
    usesRendererAdapter_ = true;
  }
  // The output step of a time-remapped run, in place of the set-up's; before the start.
  void setVideoPresentationStep(Time step) { videoPresentationStep_ = step; }
  // The current frame's fields one at a time, each read on the frame queue; taking the buffers
  // marks the frame taken.
  std::vector<PixelBufferPtr> getCurrentPixelBuffer();
  platform::simd_float4x4 getCurrentFrameStabilizationMatrix();
  platform::simd_float4x4 getCurrentFrameIORIMatrix();
  std::optional<int64_t> getCurrentFrameERSStabilizationArrayIndex();
  std::shared_ptr<ZVSphericalFrameMetadata> getCurrentFrameMetadata();

 private:
  ZVSphericalStitcherExporter() = default;
  void setup();
  void applyOptions();
  void setupViewSourceAndAspect();
  void setupVideoTiming();
  void setupKeyframedRange();
  void setupFramoraVideoFromPhoto();
  platform::ErrorPtr createWriter();
  platform::ErrorPtr createRenderer();
  void setupStitchVideoProgress();

  // The loop.
  void startStitchInternal();
  void startStitch();
  void readingCallback(SampleBufferPtr first, SampleBufferPtr second, bool pair, bool finished, bool dualTrack);
  platform::Dictionary nextFrameData();
  void renderLoop();
  void renderLoopRenderStep();
  void updateFramoraFOVAndRotationCheck();
  void render();
  void renderPunch(const ZVRendererPunch& punch);
  void startWriterCheck();
  void processPixelBuffer(const PixelBufferPtr& pixelBuffer);
  void loop();
  void loopInternal();
  void updateLoopStopped(bool stopped);
  void sourceFinished();
  void checkIfFinished();
  bool allFramesWritten() const;
  bool allFramesProcessed() const;
  void processImages();
  bool isFramoraVideoFromPhoto() const;
  bool punchOutput() const;
  void setCurrentPixelBuffers(std::vector<PixelBufferPtr> buffers, const platform::simd_float4x4& stabilization,
                              std::optional<int64_t> ersIndex, std::optional<int64_t> warpIndex,
                              std::optional<int64_t> nadirIndex, const platform::simd_float4x4& iori,
                              std::shared_ptr<ZVSphericalFrameMetadata> metadata);
  int32_t expectedNumberOfPixelBuffers();

  // Time remapping.
  bool needToFetchNewFrame();
  bool repeatFrameCheck();
  std::shared_ptr<platform::media::URLAsset> audioSourceAsset() const;
  void addReframeAudio(const std::filesystem::path& writtenMovie, std::function<void(platform::ErrorPtr)> completion);

  // The end.
  void finishVideoExport();
  void finishWithCurrentFrame(int32_t frame, double progress, std::optional<platform::URL> url, Image thumbnail,
                              platform::ErrorPtr error);
  void finishWithThumbnail(Image thumbnail, Image frame, platform::ErrorPtr error);
  void stillPath(const PixelBufferPtr& pixelBuffer);
  void makeMovieThumbnail(const PixelBufferPtr& pixelBuffer);
  struct Handlers {
    ProgressHandler progress;
    CountingProgressHandler counting;
    FirstFrameHandler firstFrame;
  };
  // Takes all three and clears them, in one step: whoever takes them reports the end.
  Handlers takeHandlers();
  void failWithError(platform::ErrorPtr error);
  void cleanup();
  void cancelCoordinator();
  void removeFilesOfThisExport();
  void removeTemporaryMovie();
  int32_t oldProgressTotalFromPercent(double percent, int32_t current) const;
  bool useProgressCallUpdate() const;
  void progressCallFor(int32_t frame);
  static platform::ErrorPtr makeError(int64_t code, std::string_view description);

  // Creation values.
  Provider assetProvider_;
  TimeRange additionalClipTimeRange_ = wholeClip();
  uint64_t writerOutputType_ = 3;
  std::optional<platform::URL> outputURL_;
  platform::Value options_;
  std::shared_ptr<KeyframingPlayer> keyframingPlayer_;
  platform::gpu::DevicePtr device_;
  std::weak_ptr<ZVSphericalStitcherExporterDelegate> exporterDelegate_;

  // Modes and sizes, fixed by the set-up.
  bool ambisonicAudioEnabled_ = false;
  bool outputPhoto_ = false;
  bool writerInPortrait_ = false;
  bool thumbnailStitchMode_ = false;
  bool useERSMode_ = true;
  bool motionBlurEnabled_ = true;
  bool videoWarp_ = false;
  bool repeatLastFrame_ = false;
  bool singleFrame_ = false;
  bool firstFrameCall_ = false;
  std::optional<uint64_t> ZVMFStabilizationStateNumber_;
  std::shared_ptr<MotionMap> framoraMotionMap_;
  uint64_t writerAspectRatio_ = 0;
  uint64_t outputProjection_ = 1;
  float frameRate_ = 0;
  float isogDelay_ = 0;
  int32_t tempGuessTotalFrames_ = 0;
  int32_t keyframeManagerShiftedFrames_ = 0;
  int32_t exportShiftedFrames_ = 0;
  platform::Size writerOutputSize_, writerPixelBufferSize_, workingTextureSize_, punchTextureSize_;
  Time videoPresentationStep_, exportDuration_, keyframingStartTimeShift_ = Time::zero(), endOutputSampleTime_;
  TimeRange outputClipTimeRange_;
  std::optional<std::vector<TimeRange>> timeShiftRanges_;
  std::shared_ptr<ZVVideoReaderCoordinator> coordinator_;
  std::shared_ptr<ZVRendererDestination> destination_;
  PairReadingCallback progressBlock_, dualTrackProgressBlock_;
  SingleReadingCallback singleProgressBlock_;
  RenderPass renderPass_;
  FrameRequest frameRequest_;
  std::filesystem::path temporaryDirectory_;

  // Counters, times and the view: under mutex_.
  mutable std::mutex mutex_;
  int32_t totalFrames_ = 0;
  int32_t numFramesWritten_ = 0;
  int32_t sourceFramesProcessed_ = 0;
  int32_t currentSourceFrame_ = 0;
  bool doneWithSourceFrames_ = false;
  bool finishedAppending_ = false;
  bool firstLoopStarted_ = false;
  Time lastTextureSampleTime_ = Time::zero(), currentOutputSampleTime_ = Time::zero();
  Time latestPresentationTime_, startingPresentationTime_;
  float framoraFov_ = 100.0f;
  platform::simd_float4x4 framoraCameraRotation_{};
  std::shared_ptr<ZVRenderer> renderer_;
  std::shared_ptr<ZVVideoWriter> writer_;
  ZVExportTemporaryMovie temporaryMovie_;  // made for a time-remapped movie
  bool outputFileCreated_ = false;  // this export put a file at the output URL
  Image exportThumbnail_;
  std::atomic<bool> validFileWritten_{false};
  std::atomic<bool> ended_{false};

  // The pause flags: on loopQueue.
  std::atomic<bool> paused_{false};
  std::atomic<bool> loopStopped_{false};

  // The client handlers, taken together by the one failure path.
  mutable std::mutex handlersMutex_;
  ProgressHandler stitcherProgressBlock_;
  CountingProgressHandler oldStitcherProgressBlock_;
  FirstFrameHandler firstFrameVideoCompletionBlock_;

  // The frame slot: on pixelBufferSerialQueue.
  std::vector<PixelBufferPtr> pixelBuffers_;
  bool isNewPixelBuffers_ = false;
  platform::simd_float4x4 frameStabilizationMatrix_{}, frameIORIMatrix_{};
  std::optional<int64_t> frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_;
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetaData_;
  std::optional<int32_t> correctNumberOfPixelBuffers_;

  // Frames between threads: on queue.
  std::vector<std::vector<SampleBufferPtr>> sampleBuffers_;
  std::vector<PixelBufferPtr> writerPixelBufferQueue_;  // newest first

  platform::DispatchQueuePtr queue_, loopQueue_, pixelBufferSerialQueue_;
  std::unique_ptr<ZVRendererPunch> rendererPunch_;  // used by one render at a time
  // Passes of the current frame refused because the renderer's pool was still full.
  static constexpr int kMaxRenderRetries = 2500;
  static constexpr platform::Clock::Duration kRenderRetryDelay = std::chrono::milliseconds(2);
  std::atomic<int> renderRetries_{0};

  // Another renderer
  void startWhenRendererReady();
  std::weak_ptr<ZVStitcherExportRendererAdapter> rendererAdapter_;
  bool usesRendererAdapter_ = false;
};
