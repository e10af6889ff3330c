#pragma once
// The per-renderer GPU objects every step and kernel shares: the device, the shader library, the
// stitch and render command queues, the two full-screen quads, a depth state and the window size,
// with the render-pass descriptors of cube-map and 2-D destinations. Built on the creating
// thread, then read without locks from the pipeline queues; the window size is set from the
// state manager's queue only.

#include <memory>

#include "platform/gpu/Device.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/ui/Geometry.h"

class ZVRendererMetalState {
 public:
  // Window size 1000 × 500, then setupFromDevice(). A null device leaves every object empty.
  static std::shared_ptr<ZVRendererMetalState> initWithDevice(platform::gpu::DevicePtr device);

  // Loads the library, makes the flipped then the standard quad, the depth state, the stitch then
  // the render queue, and sets the aspect ratio from the window size.
  void setupFromDevice();

  const platform::gpu::DevicePtr& device() const { return device_; }
  const platform::gpu::CommandQueuePtr& stitchCommandQueue() const { return stitchCommandQueue_; }
  const platform::gpu::CommandQueuePtr& renderCommandQueue() const { return renderCommandQueue_; }
  const platform::gpu::LibraryPtr& defaultLibrary() const { return defaultLibrary_; }
  // Another library in place of the bundle's (tests that need a shader to be missing or to fail).
  void setDefaultLibrary(platform::gpu::LibraryPtr library) { defaultLibrary_ = std::move(library); }
  const platform::gpu::BufferPtr& vertexBufferFlip() const { return vertexBufferFlip_; }
  const platform::gpu::BufferPtr& vertexBufferStandard() const { return vertexBufferStandard_; }
  const platform::gpu::DepthStencilStatePtr& depthState() const { return depthState_; }
  bool lowGPUDevice() const { return lowGPUDevice_; }
  void setLowGPUDevice(bool value) { lowGPUDevice_ = value; }
  bool twoGBOrLessMemoryDevice() const { return twoGBOrLessMemoryDevice_; }
  void setTwoGBOrLessMemoryDevice(bool value) { twoGBOrLessMemoryDevice_ = value; }
  double screenLandscapeAspectRatio() const { return screenLandscapeAspectRatio_; }
  void setScreenLandscapeAspectRatio(double value) { screenLandscapeAspectRatio_ = value; }
  platform::Size windowSize() const { return windowSize_; }
  // Changes the size only.
  void setWindowSize(platform::Size size) { windowSize_ = size; }
  // Changes the size and the aspect ratio (width / height; kept as it was for a zero height).
  void updateWindowSize(platform::Size size);

  // Attachments 0 to 5 on slices 0 to 5 of the cube, load action DontCare. None for no texture.
  static platform::gpu::RenderPassDescriptorPtr renderPassDescriptorForDestinationCubeMap(
      const platform::gpu::TexturePtr& cube);
  // Attachment 0: the texture, cleared to (0.65, 0.65, 0.65, 1) and stored. None for no texture.
  static platform::gpu::RenderPassDescriptorPtr renderPassDescriptorForDestinationTexture(
      const platform::gpu::TexturePtr& texture);

 private:
  explicit ZVRendererMetalState(platform::gpu::DevicePtr device) : device_(std::move(device)) {}
  void updateAspectRatio();

  platform::gpu::DevicePtr device_;
  platform::gpu::CommandQueuePtr stitchCommandQueue_;
  platform::gpu::CommandQueuePtr renderCommandQueue_;
  platform::gpu::LibraryPtr defaultLibrary_;
  platform::gpu::BufferPtr vertexBufferFlip_;
  platform::gpu::BufferPtr vertexBufferStandard_;
  platform::gpu::DepthStencilStatePtr depthState_;
  bool lowGPUDevice_ = false;
  bool twoGBOrLessMemoryDevice_ = false;
  double screenLandscapeAspectRatio_ = 2.0;
  platform::Size windowSize_{1000, 500};
};
