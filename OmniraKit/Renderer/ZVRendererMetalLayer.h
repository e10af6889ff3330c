#pragma once
// The on-screen destination: a render-surface layer of a device and pixel format, whose next
// drawable receives each pass and is shown once the GPU has finished it. The caller sizes the
// layer (drawable size, frame, rotation) and places it in its layer tree. drawnFirstFrame turns
// YES with the first drawable actually handed out. currentDrawable() runs on the renderer's pass
// thread; the flag may be read on any thread.

#include <atomic>
#include <memory>

#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/ui/RenderSurfaceLayer.h"

class ZVRendererMetalLayer : public ZVRendererDestination {
 public:
  ZVRendererMetalLayer(platform::gpu::DevicePtr device, platform::gpu::PixelFormat pixelFormat);

  const std::shared_ptr<platform::RenderSurfaceLayer>& CAMetalLayer() const { return metalLayer_; }
  // The layer's next drawable, or none when it has none.
  std::shared_ptr<ZVRendererDrawable> currentDrawable() override;

  bool drawnFirstFrame() const { return drawnFirstFrame_; }
  void setDrawnFirstFrame(bool drawn) { drawnFirstFrame_ = drawn; }

 private:
  std::shared_ptr<platform::RenderSurfaceLayer> metalLayer_;
  std::atomic<bool> drawnFirstFrame_{false};
};
