/*
 * Draws a texture into its final target: a drawable, a caller's texture or a pixel buffer.
 * updatePunchState fills one of two uniform buffers and drops the other, and the one present
 * selects the plain or the motion-blur pipeline, so it has to run before a render. The three entry
 * points check their arguments and meet in renderPipelineForInputTexture, which draws straight to
 * the target or goes through an intermediate texture and a Sobel filter. Nothing is committed
 * here; presenting the drawable and handing back the pixel buffer wait for the command buffer to
 * complete.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"

#include <cmath>
#include <cstring>

#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/gpu/RenderCommandEncoder.h"

namespace {

// Input of this projection is drawn with the normal pipeline instead of a spherical one.
constexpr int64_t kFlatProjection = 9;

platform::ErrorPtr renderError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVRendererStepRenderErrorDomain, code, description);
}

// Uses code 3 in the render buffer domain, so a missing target can be told from a missing texture
// or command buffer, which are 1 and 2 in the step's own domain.
platform::ErrorPtr bufferError(std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, 3, description);
}

platform::simd_float4x4 identity() {
  platform::simd_float4x4 m;
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

}  // namespace

ZVRendererStepRender::ZVRendererStepRender(std::weak_ptr<ZVRendererStateManager> stateManager)
    : stateManager_(std::move(stateManager)) {}

// Compares exactly, with no tolerance: a rotation that is off by a rounding error counts as
// different, and a NaN makes a matrix unequal even to itself.
bool ZVRendererStepRender::isGLKMatrix4EqualToMatrix4(const platform::simd_float4x4& a,
                                                      const platform::simd_float4x4& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!(a.columns[c][r] == b.columns[c][r])) return false;
  return true;
}

// A null punch stands for default punch data with aspect code 0. At most one of the two uniform
// buffers is left afterwards, chosen by the sample count.
void ZVRendererStepRender::updatePunchState(const ZVRendererPunch* punch) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (!manager) return;
  const ZVRendererPunchData data = punch ? punch->punchData() : ZVRendererPunchData{};
  const uint64_t aspectCode = punch ? punch->aspectRatio() : 0;
  const uint64_t projection = manager->settings().outputProjection();
  const bool erpOutput = projection == ZVRendererOutputProjectionEquirectangular;
  const bool eacOutput = projection == ZVRendererOutputProjectionEAC;

  // Stay 0 for any output projection other than the punch.
  float x = 0, y = 0;
  if (projection == ZVRendererOutputProjectionPunch) {
    // The manager's current ratio and values go in, and a freshly computed result is stored back
    // below, so that the next update starts from it.
    const ZVRendererPunch::RangeValues range = ZVRendererPunch::punchRangeValues(
        aspectCode, manager->optionsState()->useScreenSize(), manager->metalState()->screenLandscapeAspectRatio(),
        manager->currentPunchAspectRatio(), manager->currentPunchRangeValues());
    x = range.x;
    y = range.y;
    if (range.computed) {
      manager->setCurrentPunchAspectRatio(aspectCode);
      manager->setCurrentPunchRangeValues(range.values);
    }
  }

  const platform::gpu::DevicePtr& device = manager->metalState()->device();
  // One sample or none is the view without motion blur, described by entry 0 of the arrays alone.
  if (data.sampleCount <= 1) {
    if (!punchUniformsBuffer_ && device) {
      punchUniformsBuffer_ = device->newBuffer(sizeof(PunchUniforms));
      if (punchUniformsBuffer_) punchUniformsBuffer_->setLabel("PunchUniformsBuffer");
    }
    // Must be dropped together with the switch, as must its counterpart in the other branch: the
    // encoder decides between the pipelines by whether punchUniformsBuffer_ is set.
    motionBlurPunchUniformsBuffer_ = nullptr;
    if (!punchUniformsBuffer_) return;
    PunchUniforms u;
    // Read, changed and written back as a whole, so fields that are not set here keep what the
    // buffer held.
    std::memcpy(&u, punchUniformsBuffer_->contents(), sizeof u);
    u.fov = data.fovs[0];
    u.cameraRotation = data.cameraRotations[0];
    u.punchRangeValueX = x;
    u.punchRangeValueY = y;
    u.erpOutput = erpOutput;
    u.eacOutput = eacOutput;
    u.nonIdentityCameraRotation = !isGLKMatrix4EqualToMatrix4(identity(), data.cameraRotations[0]);
    std::memcpy(punchUniformsBuffer_->contents(), &u, sizeof u);
    return;
  }
  if (!motionBlurPunchUniformsBuffer_ && device) {
    motionBlurPunchUniformsBuffer_ = device->newBuffer(sizeof(MotionBlurPunchUniforms));
    if (motionBlurPunchUniformsBuffer_) motionBlurPunchUniformsBuffer_->setLabel("MotionBlurPunchUniformsBuffer");
  }
  // Being null is what makes the encoder take the motion-blur pipeline and the other buffer.
  punchUniformsBuffer_ = nullptr;
  if (!motionBlurPunchUniformsBuffer_) return;
  auto* block = static_cast<uint8_t*>(motionBlurPunchUniformsBuffer_->contents());
  // Limits the two array copies to the most samples the block has room for; a longer punch has
  // just its first entries copied.
  const int32_t count = std::min(data.sampleCount, kZVRendererPunchMaxSamples);
  // Entries beyond the count keep what the buffer held.
  std::memcpy(block + offsetof(MotionBlurPunchUniforms, fovs), data.fovs.data(), sizeof(float) * count);
  std::memcpy(block + offsetof(MotionBlurPunchUniforms, cameraRotations), data.cameraRotations.data(),
              sizeof(platform::simd_float4x4) * count);
  std::memcpy(block + offsetof(MotionBlurPunchUniforms, sampleCount), &data.sampleCount, sizeof(int32_t));
  std::memcpy(block + offsetof(MotionBlurPunchUniforms, punchRangeValueX), &x, sizeof x);
  std::memcpy(block + offsetof(MotionBlurPunchUniforms, punchRangeValueY), &y, sizeof y);
  block[offsetof(MotionBlurPunchUniforms, erpOutput)] = erpOutput;
  block[offsetof(MotionBlurPunchUniforms, eacOutput)] = eacOutput;
  // Set without a comparison, as several rotations are in play here; the single-sample path tests
  // its one rotation against the identity.
  block[offsetof(MotionBlurPunchUniforms, nonIdentityCameraRotation)] = 1;
}

// Encodes one full pass that clears the destination and draws the input over it. Without a state
// manager or an encoder nothing is drawn.
void ZVRendererStepRender::encodeRenderEncoderWithInputTexture(const platform::gpu::TexturePtr& input,
                                                               const platform::gpu::TexturePtr& destination,
                                                               const platform::gpu::CommandBufferPtr& commandBuffer) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (!manager) return;
  // The descriptor is built once and reused; between calls only its target texture changes.
  if (!renderPassDescriptor_) {
    renderPassDescriptor_ = std::make_shared<platform::gpu::RenderPassDescriptor>();
    auto& attachment = renderPassDescriptor_->colorAttachments[0];
    attachment.loadAction = platform::gpu::LoadAction::Clear;
    // Widening the float keeps its rounding, so the clear value is about 0.64999998 and not the
    // double nearest to 0.65.
    const double grey = static_cast<double>(0.65f);
    attachment.clearColor = {grey, grey, grey, 1.0};
    attachment.storeAction = platform::gpu::StoreAction::Store;
  }
  renderPassDescriptor_->colorAttachments[0].texture = destination;
  const auto encoder = commandBuffer->renderCommandEncoder(renderPassDescriptor_.get());
  if (!encoder) return;
  encoder->setLabel("FinalRendererEncoder");
  encoder->setDepthStencilState(manager->metalState()->depthState());
  encoder->setVertexBuffer(manager->metalState()->vertexBufferFlip(), 0, 0);
  encoder->setFragmentTexture(input, 0);
  // Flat input never uses the spherical pipelines, and the uniforms matter to it only when the
  // output is a punch.
  if (manager->inputProjectionEqualTo(kFlatProjection)) {
    encoder->setRenderPipelineState(manager->normalRenderPipelineState());
    if (manager->settings().outputProjection() == ZVRendererOutputProjectionPunch)
      encoder->setFragmentBuffer(punchUniformsBuffer_, 0, 2);
  } else {
    // The pipeline and the buffer are picked by the same test, so the shader and the struct layout
    // it reads stay matched. Changing one choice without the other would feed a shader the wrong
    // block.
    encoder->setRenderPipelineState(punchUniformsBuffer_ ? manager->sphericalRenderPipelineState()
                                                         : manager->sphericalMotionBlurRenderPipelineState());
    encoder->setFragmentBuffer(punchUniformsBuffer_ ? punchUniformsBuffer_ : motionBlurPunchUniformsBuffer_, 0, 2);
  }
  // Four vertices as a strip make the two triangles of one quad.
  encoder->drawPrimitives(platform::gpu::PrimitiveType::TriangleStrip, 0, 4);
  encoder->endEncoding();
}

// Keeps the present texture while its size fits. On a change of size the old one is released
// before the new one is requested, so the step does not hold both.
void ZVRendererStepRender::createIntermediatePunchTextureOfWidth(uint64_t width, uint64_t height) {
  if (intermediatePunchTexture_ && intermediatePunchTexture_->matchesWidth(width, height, 1)) return;
  freeIntermediatePunchTexture();
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (manager) intermediatePunchTexture_ = manager->textureManager()->getTextureWithUsage(ZVTextureUsageFinalOutput, width, height);
}

// Goes back to the texture manager only if it is marked for freeing and the manager still exists;
// the reference is dropped in either case.
void ZVRendererStepRender::freeIntermediatePunchTexture() {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (intermediatePunchTexture_ && intermediatePunchTexture_->shouldFree() && manager)
    manager->textureManager()->freeTexture(intermediatePunchTexture_);
  intermediatePunchTexture_ = nullptr;
}

void ZVRendererStepRender::renderPipelineForInputTexture(const platform::gpu::TexturePtr& input,
                                                         const platform::gpu::TexturePtr& destination,
                                                         const platform::gpu::CommandBufferPtr& commandBuffer) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (!manager) return;
  // Only the webcam's effect is an edge image; every other destination gets the punch view.
  if (!manager->sobelEffect()) return encodeRenderEncoderWithInputTexture(input, destination, commandBuffer);
  // The edge filter needs the finished view as its input, so that is first drawn into a texture of
  // the destination's size.
  createIntermediatePunchTextureOfWidth(destination->width(), destination->height());
  const platform::gpu::TexturePtr intermediate =
      intermediatePunchTexture_ ? intermediatePunchTexture_->texture() : nullptr;
  encodeRenderEncoderWithInputTexture(input, intermediate, commandBuffer);
  // The filter is created on first use and kept for later frames.
  if (!sobal_) sobal_ = std::make_unique<platform::gpu::MPSImageSobel>(manager->metalState()->device());
  sobal_->encodeToCommandBuffer(commandBuffer, intermediate, destination);
}

// Presents from the completion handler and only when the status is Completed, so a frame whose GPU
// work failed is not shown. The handler holds the drawable, keeping it alive until then.
platform::ErrorPtr ZVRendererStepRender::renderTextureToCurrentDrawable(
    const platform::gpu::TexturePtr& texture, const platform::gpu::CommandBufferPtr& commandBuffer,
    const std::shared_ptr<ZVRendererDrawable>& drawable) {
  if (!texture) return renderError(1, "Doesn't have texture to render.");
  if (!commandBuffer) return renderError(2, "No CommandBuffer to render on.");
  // A missing drawable and one without a texture lead to the same error.
  const platform::gpu::TexturePtr target = drawable ? drawable->texture() : nullptr;
  if (!target) return bufferError("No currentDrawable texture to render to");
  renderPipelineForInputTexture(texture, target, commandBuffer);
  commandBuffer->addCompletedHandler([drawable](platform::gpu::CommandBuffer& buffer) {
    if (buffer.status() == platform::gpu::CommandBufferStatus::Completed) drawable->present();
  });
  return nullptr;
}

// Completion is left to the caller: a null result means the arguments were accepted, and the GPU
// work can still fail later.
platform::ErrorPtr ZVRendererStepRender::renderTextureToDestinationTexture(
    const platform::gpu::TexturePtr& texture, const platform::gpu::CommandBufferPtr& commandBuffer,
    const platform::gpu::TexturePtr& destinationTexture) {
  if (!texture) return renderError(1, "Doesn't have texture to render.");
  if (!commandBuffer) return renderError(2, "No CommandBuffer to render on.");
  if (!destinationTexture) return bufferError("No destinationTexture texture to render to");
  renderPipelineForInputTexture(texture, destinationTexture, commandBuffer);
  return nullptr;
}

// An error found before encoding is both returned and passed to the destination, on the calling
// thread. One that shows up when the command buffer completes reaches the destination alone,
// through the pixel buffer queue.
platform::ErrorPtr ZVRendererStepRender::renderTextureToPixelBuffer(const platform::gpu::TexturePtr& texture,
                                                                    const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                    platform::media::PixelBufferPtr pixelBuffer) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  platform::ErrorPtr error;
  if (!texture)
    error = renderError(1, "Doesn't have texture to render.");
  else if (!commandBuffer)
    error = renderError(2, "No CommandBuffer to render on.");
  else if (!pixelBuffer)
    error = bufferError("No pixel buffer to render to");
  if (!error && manager) {
    // The base address is locked just while the texture is made from the pixel buffer, not for the
    // length of the render.
    pixelBuffer->lockBaseAddress();
    writerFinalOutputTexture_ = manager->textureManager()->getTextureWithUsage(
        ZVTextureUsageFinalOutput, pixelBuffer, uint64_t(pixelBuffer->width()), uint64_t(pixelBuffer->height()));
    pixelBuffer->unlockBaseAddress();
    if (!writerFinalOutputTexture_ || !writerFinalOutputTexture_->texture())
      error = bufferError("No pixel buffer to render to");
  }
  if (!pixelBufferDispatchQueue_)
    pixelBufferDispatchQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.pixelBufferDispatchQueue");
  const std::shared_ptr<ZVRendererDestination> destination = manager ? manager->destination() : nullptr;
  // No completion handler will be registered on this path, so the destination is told here. The
  // pixel buffer it gets may be null, as that is one of the errors.
  if (error || !manager) {
    if (destination) destination->doneWithPixelBuffer(pixelBuffer, error);
    return error;
  }
  renderPipelineForInputTexture(texture, writerFinalOutputTexture_->texture(), commandBuffer);
  // The buffer goes back once the command buffer has run, whatever became of its work: a failed
  // pass hands it back with the failure instead of keeping it from the pool for ever.
  std::weak_ptr<ZVRendererStepRender> weakSelf = weak_from_this();
  // Held weakly, so a command buffer still in flight does not keep the destination alive.
  std::weak_ptr<ZVRendererDestination> weakDestination = destination;
  // Captured strongly, because the handler must be able to use the queue even if the step has gone
  // by then.
  const std::shared_ptr<platform::DispatchQueue> queue = pixelBufferDispatchQueue_;
  commandBuffer->addCompletedHandler([weakSelf, weakDestination, queue, pixelBuffer](platform::gpu::CommandBuffer& buffer) {
    platform::ErrorPtr failure;
    if (buffer.status() != platform::gpu::CommandBufferStatus::Completed)
      failure = buffer.error() ? buffer.error() : renderError(4, "The render did not complete.");
    // Moves the hand-back off the completion handler's thread; the queue is serial, so buffers
    // reach the destination one at a time.
    queue->async([weakSelf, weakDestination, pixelBuffer, failure] {
      if (!weakSelf.lock()) return;
      if (const auto d = weakDestination.lock()) d->doneWithPixelBuffer(pixelBuffer, failure);
    });
  });
  return nullptr;
}

// Gives up the two pooled textures. The uniform buffers, pass descriptor, filter and queue stay
// for the next render.
void ZVRendererStepRender::free() {
  freeIntermediatePunchTexture();
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (writerFinalOutputTexture_ && writerFinalOutputTexture_->shouldFree() && manager)
    manager->textureManager()->freeTexture(writerFinalOutputTexture_);
  writerFinalOutputTexture_ = nullptr;
}
