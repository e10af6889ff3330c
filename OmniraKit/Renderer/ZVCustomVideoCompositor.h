#pragma once
// A custom video compositor that turns each bi-planar full-range Y/CbCr source frame of one
// track (the first of the instruction's required source tracks) into a 32-bit BGRA frame with
// the renderer's colour-conversion kernel "yuv_to_rgba". A frame with fewer than two planes goes
// through as it is.
// Requests are rendered one at a time on the rendering queue; render-context changes are applied
// on the render-context queue while the caller waits. A cancel finishes every request queued
// before it as cancelled; requests started after it render. Any thread may call in.

#include <atomic>
#include <memory>
#include <string_view>

#include "OmniraKit/Renderer/ZVCustomVideoCompositorImages.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/TextureCache.h"
#include "platform/media/VideoCompositing.h"

inline constexpr std::string_view kZVCustomVideoCompositorErrorDomain = "ZVCustomVideoCompositor";
// The render context gave no output buffer.
inline constexpr int64_t kZVCustomVideoCompositorNoOutputBuffer = 1;
// The request carries no frame of its source track.
inline constexpr int64_t kZVCustomVideoCompositorNoSourceFrame = 2;

class ZVCustomVideoCompositor : public platform::media::VideoCompositing,
                                public std::enable_shared_from_this<ZVCustomVideoCompositor> {
 public:
  // None for no device.
  static std::shared_ptr<ZVCustomVideoCompositor> initWithDevice(platform::gpu::DevicePtr device);
  ~ZVCustomVideoCompositor() override;

  // '420f', Metal compatible.
  platform::media::PixelBufferAttributes sourcePixelBufferAttributes() const override;
  // 'BGRA', Metal compatible.
  platform::media::PixelBufferAttributes requiredPixelBufferAttributesForRenderContext() const override;
  void renderContextChanged(std::shared_ptr<platform::media::VideoCompositionRenderContext> newRenderContext) override;
  void startVideoCompositionRequest(std::shared_ptr<platform::media::AsynchronousVideoCompositionRequest> request) override;
  void cancelAllPendingVideoCompositionRequests() override;

  // The Y and CbCr planes as textures; none for a buffer of fewer than two planes.
  std::shared_ptr<ZVCustomVideoCompositorImages> getLumaAndChromaTexturesFromPixelBufferRef(
      const platform::media::PixelBufferPtr& pixelBuffer);
  // The converted frame, or the source frame itself when it cannot be split into planes. None,
  // with an error of this class's domain, without a source frame or an output buffer.
  platform::media::PixelBufferPtr newRenderedPixelBufferForRequest(
      const platform::media::AsynchronousVideoCompositionRequest& request, platform::ErrorPtr* error);

  bool shouldCancelAllRequests() const { return shouldCancelAllRequests_.load(); }

 private:
  explicit ZVCustomVideoCompositor(platform::gpu::DevicePtr device);
  void finish(const std::shared_ptr<platform::media::AsynchronousVideoCompositionRequest>& request);
  std::shared_ptr<platform::media::VideoCompositionRenderContext> currentRenderContext();
  // The conversion pass over the destination; false when the kernel cannot be had.
  bool encodeConversion(const platform::gpu::CommandBufferPtr& commandBuffer, const ZVCustomVideoCompositorImages& images,
                        const platform::gpu::TexturePtr& destination);

  std::atomic<bool> shouldCancelAllRequests_{false};
  std::shared_ptr<platform::DispatchQueue> renderingQueue_;
  std::shared_ptr<platform::DispatchQueue> renderContextQueue_;
  // Read and written on the render-context queue.
  std::shared_ptr<platform::media::VideoCompositionRenderContext> renderContext_;
  platform::gpu::DevicePtr device_;
  platform::gpu::CommandQueuePtr commandQueue_;
  std::shared_ptr<platform::gpu::TextureCache> textureCache_;
  // Built on the rendering queue on first use.
  platform::gpu::ComputePipelineStatePtr conversionPipeline_;
};
