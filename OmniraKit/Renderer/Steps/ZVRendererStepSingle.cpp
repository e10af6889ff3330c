#include "OmniraKit/Renderer/Steps/ZVRendererStepSingle.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepColorConversion.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error) *error = ZVRendererUtilities::errorWithDescription(kZVRendererStepSingleErrorDomain, code, description);
}

}  // namespace

void ZVRendererStepSingle::startSphericalWithTextureY(const platform::gpu::TexturePtr& textureY,
                                                      const platform::gpu::TexturePtr& textureCbCr,
                                                      const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                      const platform::gpu::CommandBufferPtr& commandBuffer,
                                                      platform::ErrorPtr* error) {
  textureY_ = textureY;
  textureCbCr_ = textureCbCr;
  textureRGB_ = nullptr;
  const auto manager = stateManager_.lock();
  if (!textureY_ || !textureCbCr_ || !manager) return fail(error, 1, "No YCbCr textures.");
  ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(commandBuffer, textureY_, textureCbCr_,
                                                              outputPassDescriptor, *manager);
}

void ZVRendererStepSingle::startNormalWithTextureY(const platform::gpu::TexturePtr& textureY,
                                                   const platform::gpu::TexturePtr& textureCbCr,
                                                   const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                                   const platform::gpu::CommandBufferPtr& commandBuffer,
                                                   platform::ErrorPtr* error) {
  textureY_ = textureY;
  textureCbCr_ = textureCbCr;
  textureRGB_ = nullptr;
  const auto manager = stateManager_.lock();
  if (!textureY_ || !textureCbCr_ || !manager) return fail(error, 1, "No YCbCr textures.");
  ZVRendererStepColorConversion::normalYCbCrToRGBOnCommandBuffer(commandBuffer, textureY_, textureCbCr_,
                                                                 outputPassDescriptor, *manager);
}

void ZVRendererStepSingle::startNormalWithTextureRGB(const platform::gpu::TexturePtr& textureRGB,
                                                     const platform::gpu::RenderPassDescriptorPtr&,
                                                     const platform::gpu::CommandBufferPtr&, platform::ErrorPtr* error) {
  textureY_ = nullptr;
  textureCbCr_ = nullptr;
  textureRGB_ = textureRGB;
  if (!textureRGB_) fail(error, 2, "No RGB texture.");
}

void ZVRendererStepSingle::free() {
  textureY_ = nullptr;
  textureCbCr_ = nullptr;
  textureRGB_ = nullptr;
}
