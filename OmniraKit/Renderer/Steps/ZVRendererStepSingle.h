#pragma once
// The start of one-buffer media that need no stitching: an equirectangular picture drawn into the
// stitched cube (spherical; an RGB one through the stabilization matrix), or a flat picture converted into the 2-D normal output (normal).
// RGB flat input needs no pass (the input preparation hands it on as it is). Used by one input
// preparation, on its pass thread.
#include <memory>
#include <string_view>
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

inline constexpr std::string_view kZVRendererStepSingleErrorDomain = "ZVRendererStepSingle";

class ZVRendererStepSingle {
 public:
  explicit ZVRendererStepSingle(std::weak_ptr<ZVRendererStateManager> stateManager)
      : stateManager_(std::move(stateManager)) {}

  // Code 1 "No YCbCr textures." / 2 "No RGB texture." when a texture of the form is missing.
  void startSphericalWithTextureY(const platform::gpu::TexturePtr& textureY, const platform::gpu::TexturePtr& textureCbCr,
                                  const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                  const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // The equirectangular RGB picture into the cube through the 64-byte matrix buffer.
  void startSphericalWithTextureRGB(const platform::gpu::TexturePtr& textureRGB,
                                    const platform::gpu::BufferPtr& stabilizationBuffer,
                                    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                    const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startNormalWithTextureY(const platform::gpu::TexturePtr& textureY, const platform::gpu::TexturePtr& textureCbCr,
                               const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                               const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startNormalWithTextureRGB(const platform::gpu::TexturePtr& textureRGB,
                                 const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                                 const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void free();

  const platform::gpu::TexturePtr& textureY() const { return textureY_; }
  const platform::gpu::TexturePtr& textureCbCr() const { return textureCbCr_; }
  const platform::gpu::TexturePtr& textureRGB() const { return textureRGB_; }
  void setStateManager(std::weak_ptr<ZVRendererStateManager> manager) { stateManager_ = std::move(manager); }

 private:
  void setPlanes(platform::gpu::TexturePtr y, platform::gpu::TexturePtr cbcr, platform::gpu::TexturePtr rgb) {
    textureY_ = std::move(y);
    textureCbCr_ = std::move(cbcr);
    textureRGB_ = std::move(rgb);
  }

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  platform::gpu::TexturePtr textureY_, textureCbCr_, textureRGB_;
};
