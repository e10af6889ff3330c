#pragma once
// A layer a GPU device draws into, in the manner of CAMetalLayer: it hands out drawables of its
// drawable size and pixel format, and shows the frame last presented, scaled to its frame. A
// backend reads latestFrame() and is told of each new frame through the presentation handler.
// Presenting keeps the drawn texture itself (no copy); textures that are no longer shown, or were
// never presented, are handed out again.
// Geometry and looks are set on the main thread; nextDrawable() and presenting may run on any
// thread (the renderer's and the GPU's completion threads).

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gpu/Device.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/Layer.h"

namespace platform {

class RenderSurfaceLayer;

// One drawable: its texture, shown by present().
class RenderSurfaceDrawable {
 public:
  RenderSurfaceDrawable(std::weak_ptr<RenderSurfaceLayer> layer, gpu::TexturePtr texture)
      : layer_(std::move(layer)), texture_(std::move(texture)) {}
  // A drawable dropped without presenting gives its texture back.
  ~RenderSurfaceDrawable();
  RenderSurfaceDrawable(const RenderSurfaceDrawable&) = delete;
  RenderSurfaceDrawable& operator=(const RenderSurfaceDrawable&) = delete;
  const gpu::TexturePtr& texture() const { return texture_; }
  // Once; later calls do nothing.
  void present();

 private:
  std::weak_ptr<RenderSurfaceLayer> layer_;
  gpu::TexturePtr texture_;
  std::atomic<bool> presented_{false};
};

// A presented frame: rows of 'BGRA' pixels.
struct RenderSurfaceFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;  // width × 4 bytes a row
  uint64_t serial = 0;        // 1 for the first frame presented, then counting
};

class RenderSurfaceLayer : public Layer, public std::enable_shared_from_this<RenderSurfaceLayer> {
 public:
  static std::shared_ptr<RenderSurfaceLayer> create() { return std::shared_ptr<RenderSurfaceLayer>(new RenderSurfaceLayer()); }

  gpu::DevicePtr device() const;
  void setDevice(gpu::DevicePtr device);
  gpu::PixelFormat pixelFormat() const;
  // Only 'BGRA' 8-bit is shown; another format hands out no drawables.
  void setPixelFormat(gpu::PixelFormat format);
  bool framebufferOnly() const;
  void setFramebufferOnly(bool only);
  // In pixels; a side of zero hands out no drawables.
  Size drawableSize() const;
  void setDrawableSize(Size size);

  // A drawable of the drawable size, or none without a device, a size or a supported format.
  std::shared_ptr<RenderSurfaceDrawable> nextDrawable();

  // The frame last presented (an empty frame before the first).
  RenderSurfaceFrame latestFrame() const;
  uint64_t presentedFrameCount() const;
  // Called on the presenting thread after each frame; null removes it.
  void setPresentationHandler(std::function<void()> handler);

 private:
  friend class RenderSurfaceDrawable;
  RenderSurfaceLayer() = default;
  void present(gpu::TexturePtr texture);
  void recycle(gpu::TexturePtr texture);
  // Textures kept for reuse: enough for one shown, one being drawn and one waiting.
  static constexpr size_t kSpareTextures = 3;

  mutable std::mutex mutex_;
  gpu::DevicePtr device_;
  gpu::PixelFormat pixelFormat_ = gpu::PixelFormat::BGRA8Unorm;
  bool framebufferOnly_ = true;
  Size drawableSize_;
  gpu::TexturePtr latest_;
  uint64_t serial_ = 0;
  std::vector<gpu::TexturePtr> spare_;
  std::shared_ptr<const std::function<void()>> handler_;
};

}  // namespace platform
