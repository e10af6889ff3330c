/*
 * Wraps a platform render-surface layer as a renderer destination. Each pass asks for the next
 * drawable and gets it behind the renderer's own drawable interface, which forwards the texture
 * and the present call.
 */
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"

namespace {

// Shares ownership of the platform drawable, keeping it alive until it is presented or dropped. It
// is built only from a non-null drawable.
class SurfaceDrawable : public ZVRendererDrawable {
 public:
  explicit SurfaceDrawable(std::shared_ptr<platform::RenderSurfaceDrawable> drawable) : drawable_(std::move(drawable)) {}
  platform::gpu::TexturePtr texture() const override { return drawable_->texture(); }
  void present() override { drawable_->present(); }

 private:
  std::shared_ptr<platform::RenderSurfaceDrawable> drawable_;
};

}  // namespace

ZVRendererMetalLayer::ZVRendererMetalLayer(platform::gpu::DevicePtr device, platform::gpu::PixelFormat pixelFormat)
    : ZVRendererDestination(ZVRendererDestinationTypeLayer), metalLayer_(platform::RenderSurfaceLayer::create()) {
  metalLayer_->setDevice(std::move(device));
  metalLayer_->setPixelFormat(pixelFormat);
}

std::shared_ptr<ZVRendererDrawable> ZVRendererMetalLayer::currentDrawable() {
  auto drawable = metalLayer_->nextDrawable();
  // Leaves the first-frame flag as it was.
  if (!drawable) return nullptr;
  drawnFirstFrame_ = true;
  return std::make_shared<SurfaceDrawable>(std::move(drawable));
}
