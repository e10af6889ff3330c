#pragma once
// One still out of a 360° movie, whatever renderer draws it: decodes the frame (or the lens pair)
// shown at the requested time, looks its telemetry up (orientation, stabilization, rolling-shutter,
// warp and nadir frame indexes, image metadata), fills the frame slot, chooses the view (the
// reframed view of a director track or keyframing state, with motion blur where the keyframes ask
// for it, else the whole equirectangular picture) and turns the rendered buffer into an RGBA
// image. The extractors derive from it and add their renderer.
//
// Threads: a request returns at once. Its set-up continuation runs where the provider completes
// its set-up, decoding on the image generators' queues, the renderer's creation and the choice of
// view on the main queue, the render call on the default-priority global queue and the finished
// picture on the renderer's threads; the completion runs on whichever of these ends the request,
// exactly once per request. One request at a time: a request made while another runs is refused
// with error 104.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OmniraKit/Export/ZVSphericalVideoFrameSource.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/Time.h"
#include "platform/net/URL.h"
#include "platform/ui/Geometry.h"

class KeyframingPlayer;
class MotionMap;
class ZVSphericalVideoAssetProvider;

// The option keys of both extractors.
inline constexpr std::string_view kZVSphericalFrameExtractorERSModeOnKey = "kZVSphericalFrameExtractorERSModeOnKey";
inline constexpr std::string_view kZVSphericalFrameExtractorZVMFStabilizationStateKey =
    "kZVSphericalFrameExtractorZVMFStabilizationStateKey";

class ZVSphericalFrameExtraction : public ZVSphericalVideoFrameSource,
                                   public std::enable_shared_from_this<ZVSphericalFrameExtraction> {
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

  ~ZVSphericalFrameExtraction() override;

  // The telemetry URLs are accepted and not used; the short form passes the provider's.
  void extractFrameAtTime(platform::media::Time time, uint64_t stitchLevel, Completion completion);
  void extractFrameAtTime(platform::media::Time time, std::optional<platform::URL> frontTelemetryURL,
                          std::optional<platform::URL> backTelemetryURL, uint64_t stitchLevel, Completion completion);

  // Stores the error and ends the request with it.
  void rendererFailed(const platform::ErrorPtr& error) override;
  bool mediaNeedsToBeStitched() const;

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

 protected:
  ZVSphericalFrameExtraction(Provider provider, std::string_view errorDomain);
  // The options (a dictionary of the two keys above, or null) and a keyframing player's saved
  // state.
  void configure(platform::Value options, std::optional<platform::Bytes> keyframingState);

  // The request's renderer, made once the frame is in the slot; the owner tells viewAndRender()
  // when it may draw.
  virtual void makeRendererForRequest(uint64_t stitchLevel, platform::Size workingTextureSize,
                                      platform::Size punchTextureSize, uint64_t outputProjection) = 0;
  // One render request of the view, on the default-priority queue; an error ends the request.
  // `motion`: the punch holds a motion-blur run, else a single view.
  virtual platform::ErrorPtr renderPunch(const ZVRendererPunch& punch, bool motion) = 0;

  // The renderer can take the frame: the view for the request's time, then the render.
  void viewAndRender();
  // A buffer the size of the output, for the renderer to draw into; none when it cannot be made.
  platform::media::PixelBufferPtr newWriterPixelBuffer();
  // The rendered buffer (or the renderer's error) ends the request.
  void finishWithRenderedBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error);
  platform::ErrorPtr makeError(int64_t code, std::string_view message) const;

  platform::Value options_;

 private:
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
  void updateFramoraFOVAndRotationCheck();
  void render();
  void renderWithPunch(ZVRendererPunch punch, bool motion);
  // Ends the request (the one numbered `request`, when given): the completion, once, and the
  // next request may come.
  void complete(const Image& image, const platform::ErrorPtr& error, std::optional<uint64_t> request = std::nullopt);

  std::string errorDomain_;
  std::shared_ptr<KeyframingPlayer> keyframingPlayer_;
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

  mutable std::mutex mutex_;  // the completion, the running flag, the request number, the stored error
  Completion frameExtractorCompletionBlock_;
  bool requestRunning_ = false;
  uint64_t requestNumber_ = 0;
  platform::ErrorPtr rendererFailedError_;
};
