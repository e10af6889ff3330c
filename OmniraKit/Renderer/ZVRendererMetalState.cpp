/*
 * Creates the GPU objects that one renderer's passes share and keeps the window's aspect ratio.
 * The factory sets the window size and then runs the setup, which loads the shader library and
 * makes the quads, the depth state and the two queues. The two static builders are independent of
 * that state and only describe render passes for a given texture.
 */
#include "OmniraKit/Renderer/ZVRendererMetalState.h"

#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/foundation/SystemLog.h"

namespace {

// x, y, u, v per vertex, in triangle-strip order.
constexpr float kQuadFlip[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
// The same corners with v reversed: corner (-1, -1) has v 0 here and v 1 in kQuadFlip, which turns
// the sampled image upside down between the two.
constexpr float kQuadStandard[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};

}  // namespace

std::shared_ptr<ZVRendererMetalState> ZVRendererMetalState::initWithDevice(platform::gpu::DevicePtr device) {
  std::shared_ptr<ZVRendererMetalState> state(new ZVRendererMetalState(std::move(device)));
  // Set before the setup, which ends by deriving the ratio from it: 1000 / 500 = 2.
  state->windowSize_ = {1000, 500};
  state->setupFromDevice();
  return state;
}

void ZVRendererMetalState::setupFromDevice() {
  // The ratio then keeps its initial 2.0.
  if (!device_) return;
  platform::ErrorPtr error;
  defaultLibrary_ = device_->newDefaultLibrary(kZVShaderLibraryBundle, &error);
  // Logged but not fatal: the buffers, depth state and queues are still made, and
  // setDefaultLibrary can supply a library later.
  if (!defaultLibrary_) {
    platform::SystemLog::write("OmniraKit", "ZVRendererMetalState", platform::LogType::Error,
                               "Failed to load the shader library: " + platform::describeError(error));
  }
  vertexBufferFlip_ = device_->newBuffer(kQuadFlip, sizeof kQuadFlip);
  if (vertexBufferFlip_) vertexBufferFlip_->setLabel("vertexBufferFlip");
  vertexBufferStandard_ = device_->newBuffer(kQuadStandard, sizeof kQuadStandard);
  if (vertexBufferStandard_) vertexBufferStandard_->setLabel("vertexBufferStandard");
  platform::gpu::DepthStencilDescriptor depth;
  // Every fragment passes and none writes depth, so draw order alone decides what is visible.
  depth.depthCompareFunction = platform::gpu::CompareFunction::Always;
  depth.depthWriteEnabled = false;
  depthState_ = device_->newDepthStencilState(depth);
  stitchCommandQueue_ = device_->newCommandQueue();
  stitchCommandQueue_->setLabel("stitchCommandQueue");
  renderCommandQueue_ = device_->newCommandQueue();
  renderCommandQueue_->setLabel("renderCommandQueue");
  updateAspectRatio();
}

void ZVRendererMetalState::updateAspectRatio() {
  // A zero height would divide by zero. After 1000 × 500, an update to 800 × 0 stores that size
  // but leaves the ratio at 2.
  if (windowSize_.height != 0) screenLandscapeAspectRatio_ = windowSize_.width / windowSize_.height;
}

void ZVRendererMetalState::updateWindowSize(platform::Size size) {
  windowSize_ = size;
  updateAspectRatio();
}

platform::gpu::RenderPassDescriptorPtr ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(
    const platform::gpu::TexturePtr& cube) {
  if (!cube) return nullptr;
  auto descriptor = std::make_shared<platform::gpu::RenderPassDescriptor>();
  // One attachment per face lets a single pass write the whole cube.
  for (uint32_t face = 0; face < 6; ++face) {
    platform::gpu::RenderPassColorAttachment& a = descriptor->colorAttachments[face];
    a.texture = cube;
    a.slice = face;
    // The old contents are not loaded, so a pass must draw over the full face; pixels it misses
    // are undefined.
    a.loadAction = platform::gpu::LoadAction::DontCare;
  }
  return descriptor;
}

platform::gpu::RenderPassDescriptorPtr ZVRendererMetalState::renderPassDescriptorForDestinationTexture(
    const platform::gpu::TexturePtr& texture) {
  if (!texture) return nullptr;
  auto descriptor = std::make_shared<platform::gpu::RenderPassDescriptor>();
  platform::gpu::RenderPassColorAttachment& a = descriptor->colorAttachments[0];
  a.texture = texture;
  a.loadAction = platform::gpu::LoadAction::Clear;
  const double grey = 0.65f;  // the single-precision value, widened
  a.clearColor = {grey, grey, grey, 1.0};
  // Keeps the result in memory after the pass, so that it can be read or shown.
  a.storeAction = platform::gpu::StoreAction::Store;
  return descriptor;
}
