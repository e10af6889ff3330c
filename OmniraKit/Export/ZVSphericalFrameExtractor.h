#pragma once
// Turns one moment of a 360° movie into a still: the request (decoding, telemetry, the view, the
// image) is the shared extraction's; this class renders it through a renderer made for the
// request, whose pixel-buffer destination hands the drawn picture back.
//
// Threads: as the shared extraction; the finished picture comes on the renderer's notification
// queue.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "OmniraKit/Export/ZVSphericalFrameExtraction.h"
#include "OmniraKit/Renderer/ZVDestinationPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/ui/Geometry.h"

class ZVRenderer;
class ZVRendererPixelBufferDestination;

inline constexpr std::string_view kZVSphericalFrameExtractorErrorDomain = "ZVSphericalFrameExtractor";

class ZVSphericalFrameExtractor : public ZVSphericalFrameExtraction, public ZVDestinationPixelBufferProvider {
 public:
  // `options` is a dictionary of the two extractor keys (or null); `keyframingState` the saved
  // state of a keyframing player. A missing device is the system's default one.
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

  // The destination's owner.
  platform::media::PixelBufferPtr createPixelBuffer() override { return newWriterPixelBuffer(); }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override {
    finishWithRenderedBuffer(pixelBuffer, error);
  }
  platform::Size pixelBufferSize() const override { return writerPixelBufferSize(); }

  std::shared_ptr<ZVRenderer> renderer() const;
  // The view of the last render.
  ZVRendererPunch rendererPunch() const;

 protected:
  void makeRendererForRequest(uint64_t stitchLevel, platform::Size workingTextureSize, platform::Size punchTextureSize,
                              uint64_t outputProjection) override;
  platform::ErrorPtr renderPunch(const ZVRendererPunch& punch, bool motion) override;

 private:
  ZVSphericalFrameExtractor(Provider provider, platform::gpu::DevicePtr device)
      : ZVSphericalFrameExtraction(std::move(provider), kZVSphericalFrameExtractorErrorDomain),
        device_(std::move(device)) {}

  platform::gpu::DevicePtr device_;
  std::shared_ptr<ZVRendererPixelBufferDestination> destination_;

  mutable std::mutex mutex_;  // the renderer and the last view
  std::shared_ptr<ZVRenderer> renderer_;
  ZVRendererPunch rendererPunch_;
};
