/*
 * Passes textures round between the layer and its drawables. nextDrawable() takes a spare texture
 * or makes one, the drawable carries it while it is drawn, and present() puts it in latest_ and
 * sends the one shown before back to spare_. A drawable dropped unpresented returns its texture
 * the same way. The layer's mutex guards this state, but making a texture and calling the
 * presentation handler happen outside it.
 */
#include "platform/ui/RenderSurfaceLayer.h"

#include "platform/gpu/Region.h"
#include "platform/gpu/TextureDescriptor.h"

namespace platform {

RenderSurfaceDrawable::~RenderSurfaceDrawable() {
  if (presented_) return;
  if (const auto layer = layer_.lock(); layer && texture_) layer->recycle(std::move(texture_));
}

void RenderSurfaceDrawable::present() {
  // exchange() lets just one of several racing callers through, so a drawable is presented once.
  if (presented_.exchange(true)) return;
  if (const auto layer = layer_.lock(); layer && texture_) layer->present(texture_);
}

gpu::DevicePtr RenderSurfaceLayer::device() const {
  std::lock_guard lock(mutex_);
  return device_;
}

void RenderSurfaceLayer::setDevice(gpu::DevicePtr device) {
  std::lock_guard lock(mutex_);
  device_ = std::move(device);
}

gpu::PixelFormat RenderSurfaceLayer::pixelFormat() const {
  std::lock_guard lock(mutex_);
  return pixelFormat_;
}

void RenderSurfaceLayer::setPixelFormat(gpu::PixelFormat format) {
  std::lock_guard lock(mutex_);
  pixelFormat_ = format;
}

bool RenderSurfaceLayer::framebufferOnly() const {
  std::lock_guard lock(mutex_);
  return framebufferOnly_;
}

void RenderSurfaceLayer::setFramebufferOnly(bool only) {
  std::lock_guard lock(mutex_);
  framebufferOnly_ = only;
}

Size RenderSurfaceLayer::drawableSize() const {
  std::lock_guard lock(mutex_);
  return drawableSize_;
}

void RenderSurfaceLayer::setDrawableSize(Size size) {
  std::lock_guard lock(mutex_);
  drawableSize_ = size;
}

std::shared_ptr<RenderSurfaceDrawable> RenderSurfaceLayer::nextDrawable() {
  gpu::DevicePtr device;
  Size size;
  {
    std::lock_guard lock(mutex_);
    if (pixelFormat_ != gpu::PixelFormat::BGRA8Unorm) return nullptr;
    device = device_;
    size = drawableSize_;
  }
  // Written as !(x >= 1) so that NaN is refused before the casts. They cut fractions: 640.9 × 480
  // becomes 640 × 480.
  if (!device || !(size.width >= 1) || !(size.height >= 1) || size.width > gpu::Texture::kMaxSide ||
      size.height > gpu::Texture::kMaxSide)
    return nullptr;
  const auto width = static_cast<uint32_t>(size.width), height = static_cast<uint32_t>(size.height);
  gpu::TexturePtr texture;
  {
    std::lock_guard lock(mutex_);
    // Spares left from an earlier drawable size go here, so whatever remains fits.
    std::erase_if(spare_, [&](const gpu::TexturePtr& t) { return t->width() != width || t->height() != height; });
    if (!spare_.empty()) {
      texture = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!texture) {
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height);
    descriptor.usage = gpu::kTextureUsageShaderRead | gpu::kTextureUsageShaderWrite | gpu::kTextureUsageRenderTarget;
    texture = device->newTexture(descriptor);
  }
  if (!texture) return nullptr;
  return std::make_shared<RenderSurfaceDrawable>(weak_from_this(), std::move(texture));
}

void RenderSurfaceLayer::recycle(gpu::TexturePtr texture) {
  std::lock_guard lock(mutex_);
  // With three spares already kept, a further texture is let go; null, as on the first present, is
  // ignored.
  if (texture && spare_.size() < kSpareTextures) spare_.push_back(std::move(texture));
}

void RenderSurfaceLayer::present(gpu::TexturePtr texture) {
  // A shared copy keeps the function alive through the call even if another thread replaces the
  // handler meanwhile.
  std::shared_ptr<const std::function<void()>> handler;
  gpu::TexturePtr previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(latest_);
    latest_ = std::move(texture);
    ++serial_;
    handler = handler_;
  }
  // recycle() takes the same non-recursive mutex, so it must come after the block; the handler
  // runs unlocked too and may call latestFrame().
  recycle(std::move(previous));
  if (handler) (*handler)();
}

RenderSurfaceFrame RenderSurfaceLayer::latestFrame() const {
  std::lock_guard lock(mutex_);
  RenderSurfaceFrame frame;
  if (!latest_) return frame;
  frame.width = latest_->width();
  frame.height = latest_->height();
  frame.serial = serial_;
  // Widened first so the product is formed in size_t: 640 × 480 needs 1,228,800 bytes, 2,560 a
  // row.
  frame.bgra.resize(size_t(frame.width) * frame.height * 4);
  // A failed read gives an empty frame with serial 0, not a half-filled one.
  if (!latest_->getBytes(frame.bgra.data(), size_t(frame.width) * 4, gpu::Region::make2D(0, 0, frame.width, frame.height), 0))
    return {};
  return frame;
}

uint64_t RenderSurfaceLayer::presentedFrameCount() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

void RenderSurfaceLayer::setPresentationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handler_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

}  // namespace platform
