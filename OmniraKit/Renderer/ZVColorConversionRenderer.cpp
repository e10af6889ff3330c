/*
 * Wraps the two planes of a pixel buffer as GPU textures through a texture cache, replacing the
 * current pair only when both views succeed.
 */
#include "OmniraKit/Renderer/ZVColorConversionRenderer.h"

std::unique_ptr<ZVColorConversionRenderer> ZVColorConversionRenderer::initWithDevice(platform::gpu::DevicePtr device,
                                                                                     platform::gpu::LibraryPtr library) {
  if (!device) return nullptr;
  std::unique_ptr<ZVColorConversionRenderer> renderer(new ZVColorConversionRenderer());
  renderer->commandQueue_ = device->newCommandQueue();
  if (renderer->commandQueue_) renderer->commandQueue_->setLabel("color convert queue");
  renderer->library_ = std::move(library);
  renderer->textureCache_ = platform::gpu::TextureCache::create(device);
  renderer->device_ = std::move(device);
  return renderer;
}

void ZVColorConversionRenderer::displayPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer) {
  if (!textureCache_) return;
  // Runs even when the buffer is then refused, so the cache can let go of entries whose textures
  // are no longer in use.
  textureCache_->flush();
  if (!pixelBuffer || pixelBuffer->planeCount() < 2) return;
  // Each plane is viewed at its own size: in a 4:2:0 buffer of 1920 × 1080, luma is 1920 × 1080
  // and CbCr 960 × 540.
  const auto plane = [&](platform::gpu::PixelFormat format, size_t index) {
    return textureCache_->createTextureFromImage(pixelBuffer, format,
                                                 static_cast<uint32_t>(pixelBuffer->widthOfPlane(index)),
                                                 static_cast<uint32_t>(pixelBuffer->heightOfPlane(index)), index);
  };
  auto y = plane(platform::gpu::PixelFormat::R8Unorm, 0);
  auto cbcr = plane(platform::gpu::PixelFormat::RG8Unorm, 1);
  if (!y || !cbcr) return;
  y->setLabel("textureY Front");
  cbcr->setLabel("textureCbCr Front");
  // Assigned together, after both checks, so luma and chroma never come from different frames.
  textureY_ = std::move(y);
  textureCbCr_ = std::move(cbcr);
}
