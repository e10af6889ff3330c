#pragma once
// Turns one moment of a 360° movie into a still on the older renderer. The request (decoding,
// telemetry, the view, the image) is the shared extraction's; this class is the older renderer's
// frame source and writer: it makes a renderer per request, draws once the renderer says it is
// ready, and turns the buffer the renderer writes into the client's image.
//
// Threads: as the shared extraction; readiness, the frame hand-over and the written buffer come
// on the renderer's threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "OmniraKit/Export/ZVSphericalFrameExtraction.h"
#include "OmniraKit/Legacy/ZVOfflineRenderPass.h"
#include "OmniraKit/Legacy/ZVFrameSourceOld.h"
#include "OmniraKit/Legacy/ZVWriterProvider.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/ui/Geometry.h"

inline constexpr std::string_view kZVSphericalFrameExtractorOldErrorDomain = "ZVSphericalFrameExtractorOld";
// The option keys; the same strings as the newer extractor's.
inline constexpr std::string_view kZVSphericalFrameExtractorOldERSModeOnKey = kZVSphericalFrameExtractorERSModeOnKey;
inline constexpr std::string_view kZVSphericalFrameExtractorOldZVMFStabilizationStateKey =
    kZVSphericalFrameExtractorZVMFStabilizationStateKey;

class ZVSphericalFrameExtractorOld : public ZVFrameSourceOld<ZVSphericalFrameExtraction>,
                                     public ZVWriterProvider {
 public:
  // Makes the renderer of a request, with the extractor as its frame source and writer; none
  // when it cannot be made. It calls readyForPixelBuffers() when it can take the frame.
  using RendererFactory = std::function<std::shared_ptr<ZVOfflineRenderPass>(
      const std::shared_ptr<ZVSphericalFrameExtractorOld>& extractor, uint64_t stitchLevel,
      platform::Size workingTextureSize, platform::Size punchTextureSize, uint64_t outputProjection,
      const platform::Value& options)>;

  // `options` is a dictionary of the two keys above (or null); `keyframingState` the saved state
  // of a keyframing player. A missing device is the system's default one.
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
      platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(Provider provider);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, std::optional<platform::Bytes> keyframingState);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, std::optional<platform::Bytes> keyframingState, platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(Provider provider,
                                                                                           platform::Value options);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, platform::gpu::DevicePtr device);
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState);
  // The same with renderers of the factory's making instead of the older renderer.
  static std::shared_ptr<ZVSphericalFrameExtractorOld> initWithSphericalVideoAssetProvider(
      Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
      RendererFactory rendererFactory);
  ~ZVSphericalFrameExtractorOld() override;

  // The frame source: the shared slot's answers, and this.
  bool mediaNeedsToBeStitched() override { return ZVSphericalFrameExtraction::mediaNeedsToBeStitched(); }
  // The view for the request's time, then the render; readiness announced while the renderer is
  // still being made waits for it.
  void readyForPixelBuffers() override;

  // The writer: a buffer of the output's size, and the written buffer becomes the image.
  platform::Size pixelBufferSize() override { return writerPixelBufferSize(); }
  platform::media::PixelBufferPtr createPixelBuffer() override { return newWriterPixelBuffer(); }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                           const platform::ErrorPtr& error) override {
    finishWithRenderedBuffer(pixelBuffer, error);
  }

  std::shared_ptr<ZVOfflineRenderPass> renderer() const;

 protected:
  void makeRendererForRequest(uint64_t stitchLevel, platform::Size workingTextureSize, platform::Size punchTextureSize,
                              uint64_t outputProjection) override;
  platform::ErrorPtr renderPunch(const ZVRendererPunch& punch, bool motion) override;

 private:
  ZVSphericalFrameExtractorOld(Provider provider, RendererFactory rendererFactory)
      : ZVFrameSourceOld(std::move(provider), kZVSphericalFrameExtractorOldErrorDomain),
        rendererFactory_(std::move(rendererFactory)) {}

  RendererFactory rendererFactory_;
  mutable std::mutex mutex_;  // the renderer and its readiness
  std::shared_ptr<ZVOfflineRenderPass> renderer_;
  bool rendererMade_ = false;
  bool readyBeforeMade_ = false;
};
