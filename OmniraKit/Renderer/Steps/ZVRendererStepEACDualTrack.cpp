/*
 * Draws a top and a bottom track into one render pass, from either four Y/CbCr planes or two RGB
 * textures. A start method stores its textures in the members, clears those of the other form and
 * checks that its set is complete. It then goes through processOnCommandBuffer, which works out
 * the form from the members, to dualTrackEACWithYCbCrInput, which picks the pipeline and encodes.
 * The textures therefore have to be stored before processing begins.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepEACDualTrack.h"

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

// The error pointer is optional: a caller that passes null gets the same early return, just
// without the description.
void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error) *error = ZVRendererUtilities::errorWithDescription(kZVRendererStepEACDualTrackErrorDomain, code, description);
}

}  // namespace

void ZVRendererStepEACDualTrack::startWithTextureYTop(const platform::gpu::TexturePtr& textureYTop,
                                                      const platform::gpu::TexturePtr& textureCbCrTop,
                                                      const platform::gpu::TexturePtr& textureYBottom,
                                                      const platform::gpu::TexturePtr& textureCbCrBottom,
                                                      const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                      const platform::gpu::CommandBufferPtr& commandBuffer,
                                                      platform::ErrorPtr* error) {
  textureYTop_ = textureYTop;
  textureCbCrTop_ = textureCbCrTop;
  textureYBottom_ = textureYBottom;
  textureCbCrBottom_ = textureCbCrBottom;
  // The RGB pair is dropped here so that the step never holds both forms at once.
  textureRGBTop_ = textureRGBBottom_ = nullptr;
  // The check comes after the members are set, so a start that fails has already replaced the
  // tracks of the previous one.
  if (!textureYTop_ || !textureCbCrTop_ || !textureYBottom_ || !textureCbCrBottom_)
    return fail(error, 1, "No YCbCr textures.");
  processOnCommandBuffer(commandBuffer, outputPassDescriptor, error);
}

void ZVRendererStepEACDualTrack::startWithTextureRGBTop(const platform::gpu::TexturePtr& textureRGBTop,
                                                        const platform::gpu::TexturePtr& textureRGBBottom,
                                                        const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                        const platform::gpu::CommandBufferPtr& commandBuffer,
                                                        platform::ErrorPtr* error) {
  // Clearing the luma plane is what selects RGB later: a top luma left from an earlier Y/CbCr
  // start would send this one down the wrong branch.
  textureYTop_ = textureCbCrTop_ = textureYBottom_ = textureCbCrBottom_ = nullptr;
  textureRGBTop_ = textureRGBTop;
  textureRGBBottom_ = textureRGBBottom;
  if (!textureRGBTop_ || !textureRGBBottom_) return fail(error, 2, "No RGB textures.");
  processOnCommandBuffer(commandBuffer, outputPassDescriptor, error);
}

void ZVRendererStepEACDualTrack::processOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                        const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                        platform::ErrorPtr*) {
  // The top luma plane alone decides the form, which is enough because each start has checked its
  // whole set and cleared the other.
  dualTrackEACWithYCbCrInput(textureYTop_ != nullptr, outputPassDescriptor, commandBuffer);
}

void ZVRendererStepEACDualTrack::dualTrackEACWithYCbCrInput(
    bool yCbCrInput, const platform::gpu::RenderPassDescriptorPtr& destinationPassDescriptor,
    const platform::gpu::CommandBufferPtr& commandBuffer) {
  // The step holds the manager weakly, so it may be gone by now; the locked pointer keeps it alive
  // until encoding is done.
  const auto manager = stateManager_.lock();
  if (!manager || !manager->kernels() || !manager->metalState()) return;
  const auto kernel = manager->kernels()->convertPixelFormatKernel();
  const auto& quad = manager->metalState()->vertexBufferFlip();
  // The kernel method is overloaded: four textures go with the Y/CbCr pipeline and two with the
  // RGB one, so pipeline and texture list must change together.
  if (yCbCrInput)
    kernel->dualTrackEACEncodeToCommandBuffer(commandBuffer, destinationPassDescriptor,
                                              manager->eacDualTrackYCbCrToCubePipelineState(), quad, textureYTop_,
                                              textureCbCrTop_, textureYBottom_, textureCbCrBottom_);
  else
    kernel->dualTrackEACEncodeToCommandBuffer(commandBuffer, destinationPassDescriptor,
                                              manager->eacDualTrackRgbToCubePipelineState(), quad, textureRGBTop_,
                                              textureRGBBottom_);
}

void ZVRendererStepEACDualTrack::free() {
  // Drops the step's references to the textures but keeps the state manager, so the step can be
  // started again afterwards.
  textureYTop_ = textureCbCrTop_ = textureYBottom_ = textureCbCrBottom_ = textureRGBTop_ = textureRGBBottom_ = nullptr;
}
