#pragma once
// The start of dual-fisheye media: each lens drawn into its own cube (front first, then back) by
// the fisheye projection with that lens's calibration buffer, from two lens images or one
// side-by-side image, Y/CbCr or RGB. A start whose textures are missing, or a renderer whose
// calibration has no lens buffers (an unknown version), encodes nothing and reports an error: no
// lens cube is drawn from a zero calibration. Used by one input preparation, on its pass thread.

#include <memory>
#include <string_view>

#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/Texture.h"

class ZVRendererStateManager;

inline constexpr std::string_view kZVRendererStepFisheyeToCubeErrorDomain = "ZVRendererStepFisheyeToCube";
inline constexpr int64_t kZVRendererStepFisheyeToCubeNoCalibration = 5;

class ZVRendererStepFisheyeToCube {
 public:
  using TexturePtr = platform::gpu::TexturePtr;
  using PassPtr = platform::gpu::RenderPassDescriptorPtr;
  using CommandBufferPtr = platform::gpu::CommandBufferPtr;

  explicit ZVRendererStepFisheyeToCube(std::weak_ptr<ZVRendererStateManager> stateManager)
      : stateManager_(std::move(stateManager)) {}

  // Codes 1 "No YCbCr textures.", 2 "No YCbCr sideBySide textures.", 3 "No RGB textures.", 4 "No
  // RGB sideBySide textures." for missing textures; 5 "No lens calibration for stitching." when
  // the renderer has no lens buffers.
  void startWithTextureYFront(const TexturePtr& textureYFront, const TexturePtr& textureCbCrFront,
                              const TexturePtr& textureYBack, const TexturePtr& textureCbCrBack,
                              const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                              const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startWithTextureYSideBySide(const TexturePtr& textureY, const TexturePtr& textureCbCr,
                                   const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                                   const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startWithTextureRGBFront(const TexturePtr& textureRGBFront, const TexturePtr& textureRGBBack,
                                const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                                const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startWithTextureRGBSideBySide(const TexturePtr& textureRGB, const PassPtr& frontPassDescriptor,
                                     const PassPtr& backPassDescriptor, const CommandBufferPtr& commandBuffer,
                                     platform::ErrorPtr* error);
  void free();

  const std::shared_ptr<ZVFishEyeToEquirectangularKernel>& fishEyeToEquirectangularKernel() const { return kernel_; }

 private:
  struct Inputs {
    TexturePtr yFront, cbcrFront, yBack, cbcrBack, ySideBySide, cbcrSideBySide, rgbFront, rgbBack, rgbSideBySide;
  };
  void start(Inputs inputs, bool ready, int64_t code, std::string_view description, const PassPtr& frontPass,
             const PassPtr& backPass, const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void fishEyeToCubeWithYCbCrInput(bool ycbcr, bool sideBySide, const PassPtr& frontPass, const PassPtr& backPass,
                                   const CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager);

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  Inputs inputs_;
  std::shared_ptr<ZVFishEyeToEquirectangularKernel> kernel_;
};
