#pragma once
// The start of two-track EAC media that need no stitching: the top and bottom tracks (Y/CbCr
// planes or RGB textures) drawn into the stitched cube in one render pass of the colour-conversion
// kernel, with the flipped quad. Keeps the tracks it was last started with until free(). Used by
// one input preparation, on its pass thread.
#include <memory>
#include <string_view>
#include "platform/foundation/Error.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

inline constexpr std::string_view kZVRendererStepEACDualTrackErrorDomain = "ZVRendererStepEACDualTrack";

class ZVRendererStepEACDualTrack {
 public:
  explicit ZVRendererStepEACDualTrack(std::weak_ptr<ZVRendererStateManager> stateManager)
      : stateManager_(std::move(stateManager)) {}

  // Code 1 "No YCbCr textures." / 2 "No RGB textures." when a texture of the form is missing;
  // nothing is encoded then. Each start clears the other form's tracks.
  void startWithTextureYTop(const platform::gpu::TexturePtr& textureYTop, const platform::gpu::TexturePtr& textureCbCrTop,
                            const platform::gpu::TexturePtr& textureYBottom,
                            const platform::gpu::TexturePtr& textureCbCrBottom,
                            const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                            const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startWithTextureRGBTop(const platform::gpu::TexturePtr& textureRGBTop,
                              const platform::gpu::TexturePtr& textureRGBBottom,
                              const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
                              const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // Y/CbCr exactly when the top luma plane is held.
  void processOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                              const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, platform::ErrorPtr* error);
  void dualTrackEACWithYCbCrInput(bool yCbCrInput, const platform::gpu::RenderPassDescriptorPtr& destinationPassDescriptor,
                                  const platform::gpu::CommandBufferPtr& commandBuffer);
  void free();

  const platform::gpu::TexturePtr& textureYTop() const { return textureYTop_; }
  const platform::gpu::TexturePtr& textureCbCrTop() const { return textureCbCrTop_; }
  const platform::gpu::TexturePtr& textureYBottom() const { return textureYBottom_; }
  const platform::gpu::TexturePtr& textureCbCrBottom() const { return textureCbCrBottom_; }
  const platform::gpu::TexturePtr& textureRGBTop() const { return textureRGBTop_; }
  const platform::gpu::TexturePtr& textureRGBBottom() const { return textureRGBBottom_; }
  void setStateManager(std::weak_ptr<ZVRendererStateManager> manager) { stateManager_ = std::move(manager); }

 private:
  std::weak_ptr<ZVRendererStateManager> stateManager_;
  platform::gpu::TexturePtr textureYTop_, textureCbCrTop_, textureYBottom_, textureCbCrBottom_, textureRGBTop_,
      textureRGBBottom_;
};
