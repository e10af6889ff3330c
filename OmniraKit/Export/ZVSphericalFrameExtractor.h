#pragma once
// Turns one moment of a 360° movie into a still: decodes the frame (or the lens pair) shown at
// that time, looks its telemetry up (orientation, stabilization, rolling-shutter, warp and nadir
// frame indexes, image metadata), renders it through a renderer made for the request and hands
// the picture over as an RGBA image. With a director track or a keyframing state the still is the
// reframed view (with motion blur where the keyframes ask for it), else the whole
// equirectangular picture.
//
// Threads: a request returns at once. Its set-up continuation runs where the provider completes
// its set-up, decoding on the image generators' queues, the renderer's creation and the choice of
// view on the main queue, the render call on the default-priority global queue and the finished
// picture on the renderer's notification queue; the completion runs on whichever of these ends
// the request, exactly once per request. One request at a time: a request made while another
// runs is refused with error 104.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "OmniraKit/Renderer/ZVDestinationPixelBufferProvider.h"
#include "OmniraKit/Export/ZVSphericalVideoFrameSource.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/Time.h"
#include "platform/net/URL.h"
#include "platform/ui/Geometry.h"

class KeyframingPlayer;
class MotionMap;
class ZVERSStabilizationParser;
class ZVRenderer;
class ZVRendererPixelBufferDestination;
class ZVSphericalVideoAssetProvider;

inline constexpr std::string_view kZVSphericalFrameExtractorErrorDomain = "ZVSphericalFrameExtractor";
inline constexpr std::string_view kZVSphericalFrameExtractorERSModeOnKey = "kZVSphericalFrameExtractorERSModeOnKey";
inline constexpr std::string_view kZVSphericalFrameExtractorZVMFStabilizationStateKey =
    "kZVSphericalFrameExtractorZVMFStabilizationStateKey";

class ZVSphericalFrameExtractor : public ZVSphericalVideoFrameSource,
                                  public ZVDestinationPixelBufferProvider,
                                  public std::enable_shared_from_this<ZVSphericalFrameExtractor> {
 public:
  enum ErrorCode : int64_t {
    kImageFromPixelBufferFailed = 102,
    kExtractFailed = 103,
    // A request made while another is running.
    kRequestInProgress = 104,
    kNoURLAsset = 145,
  };

  using Image = std::shared_ptr<const platform::image::BitmapImage>;
  // (image, the same image, none) on success; (none, none, error) on failure.
  using Completion = std::function<void(const Image& image, const Image& second, const platform::ErrorPtr& error)>;
  using Provider = std::shared_ptr<ZVSphericalVideoAssetProvider>;

  // `options` is a dictionary of the two keys above (or null); `keyframingState` the saved state
  // of a keyframing player. A missing device is the system's default one.
  static std::shared_ptr<ZVSphericalFrameExtractor> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
      platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractor> initWithSphericalVideoAssetProvider(Provider provider);
  static std::shared_ptr<ZVSphericalFrameExtractor> initWithSphericalVideoAssetProvider(Provider provider,
                                                                                        platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractor> initWithSphericalVideoAssetProvider(Provider provider,
                                                                                        platform::Value options);
  static std::shared_ptr<ZVSphericalFrameExtractor> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState);
  ~ZVSphericalFrameExtractor() override;

  // The telemetry URLs are accepted and not used; the short form passes the provider's.
  void extractFrameAtTime(platform::media::Time time, uint64_t stitchLevel, Completion completion);
  void extractFrameAtTime(platform::media::Time time, std::optional<platform::URL> frontTelemetryURL,
                          std::optional<platform::URL> backTelemetryURL, uint64_t stitchLevel, Completion completion);

  // The frame source: the slot and the provider's answers are the base's.
  void rendererFailed(const platform::ErrorPtr& error) override;
  bool mediaNeedsToBeStitched() const;

  // The destination's owner.
  platform::media::PixelBufferPtr createPixelBuffer() override;
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override;
  platform::Size pixelBufferSize() const override;

  // Sets sampleTime and mediaSampleTime for a requested time and answers the time telemetry is
  // looked up at: the clip's own time plus the clip start.
  platform::media::Time lookupTimeForRequestedTime(platform::media::Time requestedTime);
  // The punch aspect code and portrait flag of a keyframe-mode aspect number (0 … 6).
  static std::pair<uint64_t, bool> writerAspectForKeyframingAspectNumber(uint64_t number);
  // Chooses the output's aspect and portrait flag for this request: true for a reframed (punch)
  // still, false for the whole equirectangular picture (never portrait).
  bool updateReframingShape();

  const std::shared_ptr<KeyframingPlayer>& keyframingPlayer() const { return keyframingPlayer_; }
  void setKeyframingPlayer(std::shared_ptr<KeyframingPlayer> player);
  bool useERSMode() const { return useERSMode_; }
  std::optional<uint64_t> ZVMFStabilizationStateNumber() const { return ZVMFStabilizationStateNumber_; }
  uint64_t writerAspectRatio() const { return writerAspectRatio_; }
  bool writerIsPortrait() const { return writerIsPortrait_; }
  platform::Size writerOutputSize() const { return writerOutputSize_; }
  platform::Size writerPixelBufferSize() const { return {writerPixelWidth_.load(), writerPixelHeight_.load()}; }
  platform::media::Time sampleTime() const { return sampleTime_; }
  platform::media::Time mediaSampleTime() const { return mediaSampleTime_; }
  const std::shared_ptr<MotionMap>& framoraMotionMap() const { return framoraMotionMap_; }
  float framoraFov() const { return framoraFov_; }
  const platform::simd_float4x4& framoraCameraRotation() const { return framoraCameraRotation_; }
  platform::ErrorPtr rendererFailedError() const;
  std::shared_ptr<ZVRenderer> renderer() const;
  // The view of the last render.
  ZVRendererPunch rendererPunch() const;

 private:
  ZVSphericalFrameExtractor(Provider provider, platform::gpu::DevicePtr device);
  using Generator = std::shared_ptr<platform::media::AssetImageGenerator>;

  // The request's steps after the provider's set-up.
  void continueRequest(uint64_t stitchLevel);
  void decodeFrames(uint64_t stitchLevel, const platform::simd_float4x4& stabilization,
                    const platform::simd_float4x4& iori, std::optional<int64_t> ersIndex,
                    std::optional<int64_t> warpIndex, std::optional<int64_t> nadirIndex);
  // The images of one request, decoded one after another by the request's generators.
  struct Decoding {
    std::vector<Generator> generators;
    std::vector<platform::media::PixelBufferPtr> buffers;
    platform::media::Time time;
    std::function<void()> finished;
  };
  static void decodeNext(const std::shared_ptr<Decoding>& decoding);
  // On the main queue: the slot, the output's shape and a renderer for the request.
  void framesDecoded(std::vector<platform::media::PixelBufferPtr> buffers, uint64_t stitchLevel,
                     const platform::simd_float4x4& stabilization, const platform::simd_float4x4& iori,
                     std::optional<int64_t> ersIndex, std::optional<int64_t> warpIndex,
                     std::optional<int64_t> nadirIndex);
  Generator makeGenerator(const std::shared_ptr<platform::media::MutableComposition>& composition,
                          platform::Size maximumSize) const;
  void readyForPixelBuffers();
  void updateFramoraFOVAndRotationCheck();
  void render();
  void renderWithPunch(ZVRendererPunch punch);
  // Ends the request (the one numbered `request`, when given): the completion, once, and the
  // next request may come.
  void complete(const Image& image, const platform::ErrorPtr& error, std::optional<uint64_t> request = std::nullopt);
  static platform::ErrorPtr makeError(int64_t code, std::string_view message);

  platform::gpu::DevicePtr device_;
  platform::Value options_;
  std::shared_ptr<KeyframingPlayer> keyframingPlayer_;
  std::shared_ptr<ZVRendererPixelBufferDestination> destination_;
  bool useERSMode_ = true;
  std::optional<uint64_t> ZVMFStabilizationStateNumber_;

  // The request's view and shape: written by the request's steps, one after another.
  float framoraFov_ = 60.0f;
  platform::simd_float4x4 framoraCameraRotation_{};
  platform::simd_float4x4 framoraCameraRotationPreRotate_{};
  std::shared_ptr<MotionMap> framoraMotionMap_;
  uint64_t writerAspectRatio_ = 0;
  std::atomic<bool> writerIsPortrait_{false};
  platform::Size writerOutputSize_;
  std::atomic<double> writerPixelWidth_{0}, writerPixelHeight_{0};
  platform::media::Time sampleTime_;
  platform::media::Time mediaSampleTime_;
  Generator frontImageGenerator_, backImageGenerator_, topImageGenerator_, bottomImageGenerator_,
      stitchedImageGenerator_;

  mutable std::mutex mutex_;  // the renderer, the completion, the running flag, the stored error
  std::shared_ptr<ZVRenderer> renderer_;
  ZVRendererPunch rendererPunch_;
  Completion frameExtractorCompletionBlock_;
  bool requestRunning_ = false;
  uint64_t requestNumber_ = 0;
  platform::ErrorPtr rendererFailedError_;
};
