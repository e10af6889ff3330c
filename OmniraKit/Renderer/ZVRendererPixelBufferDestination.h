#pragma once
// A destination of pixel buffers: every call goes to its owner while the owner lives, and falls
// back to the base answers (no buffer, zero size) once it is gone.
#include <memory>
#include "OmniraKit/Renderer/ZVDestinationPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"

class ZVRendererPixelBufferDestination : public ZVRendererDestination {
 public:
  explicit ZVRendererPixelBufferDestination(std::weak_ptr<ZVDestinationPixelBufferProvider> provider)
      : ZVRendererDestination(ZVRendererDestinationTypePixelBuffer), provider_(std::move(provider)) {}

  std::shared_ptr<ZVDestinationPixelBufferProvider> pixelBufferProvider() const { return provider_.lock(); }
  void setPixelBufferProvider(std::weak_ptr<ZVDestinationPixelBufferProvider> provider) { provider_ = std::move(provider); }

  platform::media::PixelBufferPtr createPixelBuffer() override {
    const auto provider = provider_.lock();
    return provider ? provider->createPixelBuffer() : nullptr;
  }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) override {
    if (const auto provider = provider_.lock()) provider->doneWithPixelBuffer(pixelBuffer, error);
  }
  platform::Size pixelBufferSize() const override {
    const auto provider = provider_.lock();
    return provider ? provider->pixelBufferSize() : platform::Size{};
  }

 private:
  std::weak_ptr<ZVDestinationPixelBufferProvider> provider_;
};
