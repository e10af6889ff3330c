/*
 * Each start method first records its input textures, clearing those of the other form, then
 * checks them and hands the recorded ones to the static colour conversion or stabilization step.
 * That order matters, because the checks read the stored textures, not the arguments. The textures
 * stay held until the next start or free(), and the accessors show the latest input even when the
 * start failed.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepSingle.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepColorConversion.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepStabilization.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

// A null error pointer drops the report. Success never writes to it, so a caller that reuses one
// error variable must clear it before the call.
void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error) *error = ZVRendererUtilities::errorWithDescription(kZVRendererStepSingleErrorDomain, code, description);
}

// Both Y/CbCr forms keep the planes, then draw with their colour conversion.
template <class Draw>
void startYCbCr(ZVRendererStepSingle& step, std::weak_ptr<ZVRendererStateManager> weakManager,
                platform::ErrorPtr* error, Draw draw) {
  // The locked pointer keeps the state manager alive while draw runs. A manager that is already
  // gone gives the same code 1 as a missing plane: a Y plane without CbCr, for instance, ends here
  // with nothing encoded, though textureY() still returns it.
  const auto manager = weakManager.lock();
  if (!step.textureY() || !step.textureCbCr() || !manager) return fail(error, 1, "No YCbCr textures.");
  draw(*manager);
}

}  // namespace

void ZVRendererStepSingle::startSphericalWithTextureY(const platform::gpu::TexturePtr& textureY,
                                                      const platform::gpu::TexturePtr& textureCbCr,
                                                      const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                      const platform::gpu::CommandBufferPtr& commandBuffer,
                                                      platform::ErrorPtr* error) {
  setPlanes(textureY, textureCbCr, nullptr);
  // The lambda captures by reference, which holds because startYCbCr calls it before returning and
  // doesn't store it.
  startYCbCr(*this, stateManager_, error, [&](ZVRendererStateManager& manager) {
    ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(commandBuffer, textureY_, textureCbCr_,
                                                                outputPassDescriptor, manager);
  });
}

void ZVRendererStepSingle::startSphericalWithTextureRGB(const platform::gpu::TexturePtr& textureRGB,
                                                        const platform::gpu::BufferPtr& stabilizationBuffer,
                                                        const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                        const platform::gpu::CommandBufferPtr& commandBuffer,
                                                        platform::ErrorPtr* error) {
  setPlanes(nullptr, nullptr, textureRGB);
  const auto manager = stateManager_.lock();
  // Code 2 also covers an expired state manager. The stabilization buffer isn't checked here but
  // passed on as given.
  if (!textureRGB_ || !manager) return fail(error, 2, "No RGB texture.");
  ZVRendererStepStabilization::erpStabilizationOnCommandBuffer(commandBuffer, textureRGB_, stabilizationBuffer,
                                                               outputPassDescriptor, *manager);
}

void ZVRendererStepSingle::startNormalWithTextureY(const platform::gpu::TexturePtr& textureY,
                                                   const platform::gpu::TexturePtr& textureCbCr,
                                                   const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                   const platform::gpu::CommandBufferPtr& commandBuffer,
                                                   platform::ErrorPtr* error) {
  setPlanes(textureY, textureCbCr, nullptr);
  startYCbCr(*this, stateManager_, error, [&](ZVRendererStateManager& manager) {
    ZVRendererStepColorConversion::normalYCbCrToRGBOnCommandBuffer(commandBuffer, textureY_, textureCbCr_,
                                                                   outputPassDescriptor, manager);
  });
}

// Descriptor and command buffer are unnamed because nothing is encoded; the texture is only
// recorded for textureRGB(). The state manager isn't needed, so its absence is no error here.
void ZVRendererStepSingle::startNormalWithTextureRGB(const platform::gpu::TexturePtr& textureRGB,
                                                     const platform::gpu::RenderPassDescriptorPtr&,
                                                     const platform::gpu::CommandBufferPtr&, platform::ErrorPtr* error) {
  setPlanes(nullptr, nullptr, textureRGB);
  if (!textureRGB_) fail(error, 2, "No RGB texture.");
}

// Releases only the textures; the state manager link stays, so the step can be started again.
void ZVRendererStepSingle::free() { setPlanes(nullptr, nullptr, nullptr); }
