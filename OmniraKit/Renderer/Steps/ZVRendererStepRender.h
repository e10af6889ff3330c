#pragma once
// The last step of every rendering pass: it draws the prepared image of the frame (a stitched
// cube, or the 2-D picture of a flat source) into the destination as the punch view or an
// equirectangular or EAC layout, from the punch uniforms written by updatePunchState(). With the
// state manager's Sobel effect on (the webcam's), the view goes into an intermediate texture of
// the destination's size and then through the Sobel edge filter into the destination; otherwise
// it is drawn straight into the destination. A pixel buffer given to the pixel-buffer form goes
// back to the destination exactly once: at once with the error on a failed check, else when the
// command buffer has run, with its error when the work failed; always on the step's serial
// pixel-buffer queue. Used by one pipeline, on its pass thread.
#include <atomic>
#include <memory>
#include <string_view>
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/MPSImageSobel.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/SIMD.h"

class ZVRendererStateManager;
class ZVRendererPunch;

inline constexpr std::string_view kZVRendererStepRenderErrorDomain = "ZVRendererStepRender";

// The uniform blocks the punch shaders read; their offsets are the shaders' contract.
struct PunchUniforms {
  float fov = 0;
  float padding0[3] = {};
  platform::simd_float4x4 cameraRotation;
  float punchRangeValueX = 0;
  float punchRangeValueY = 0;
  bool erpOutput = false;
  bool eacOutput = false;
  bool nonIdentityCameraRotation = false;
  uint8_t padding1[5] = {};
};
static_assert(sizeof(PunchUniforms) == 96 && offsetof(PunchUniforms, cameraRotation) == 16 &&
              offsetof(PunchUniforms, punchRangeValueX) == 80 && offsetof(PunchUniforms, erpOutput) == 88);

struct MotionBlurPunchUniforms {
  float fovs[33] = {};
  float padding0[3] = {};
  platform::simd_float4x4 cameraRotations[33];
  int32_t sampleCount = 0;
  float punchRangeValueX = 0;
  float punchRangeValueY = 0;
  bool erpOutput = false;
  bool eacOutput = false;
  bool nonIdentityCameraRotation = true;
  uint8_t padding1 = 0;
};
static_assert(sizeof(MotionBlurPunchUniforms) == 2272 && offsetof(MotionBlurPunchUniforms, cameraRotations) == 144 &&
              offsetof(MotionBlurPunchUniforms, sampleCount) == 2256 &&
              offsetof(MotionBlurPunchUniforms, erpOutput) == 2268);

class ZVRendererStepRender : public std::enable_shared_from_this<ZVRendererStepRender> {
 public:
  explicit ZVRendererStepRender(std::weak_ptr<ZVRendererStateManager> stateManager);

  // Range values and the uniform block for the next render (none: an all-zero punch, code 0).
  void updatePunchState(const ZVRendererPunch* punch);

  // Errors: "ZVRendererStepRender" 1 "Doesn't have texture to render.", 2 "No CommandBuffer to
  // render on."; "ZVSphericalRenderBuffer" 3 for a missing drawable, texture or pixel buffer.
  platform::ErrorPtr renderTextureToCurrentDrawable(const platform::gpu::TexturePtr& texture,
                                                    const platform::gpu::CommandBufferPtr& commandBuffer,
                                                    const std::shared_ptr<ZVRendererDrawable>& drawable);
  platform::ErrorPtr renderTextureToDestinationTexture(const platform::gpu::TexturePtr& texture,
                                                       const platform::gpu::CommandBufferPtr& commandBuffer,
                                                       const platform::gpu::TexturePtr& destinationTexture);
  platform::ErrorPtr renderTextureToPixelBuffer(const platform::gpu::TexturePtr& texture,
                                                const platform::gpu::CommandBufferPtr& commandBuffer,
                                                platform::media::PixelBufferPtr pixelBuffer);

  void renderPipelineForInputTexture(const platform::gpu::TexturePtr& input,
                                     const platform::gpu::TexturePtr& destination,
                                     const platform::gpu::CommandBufferPtr& commandBuffer);
  void encodeRenderEncoderWithInputTexture(const platform::gpu::TexturePtr& input,
                                           const platform::gpu::TexturePtr& destination,
                                           const platform::gpu::CommandBufferPtr& commandBuffer);
  void createIntermediatePunchTextureOfWidth(uint64_t width, uint64_t height);
  void freeIntermediatePunchTexture();
  static bool isGLKMatrix4EqualToMatrix4(const platform::simd_float4x4& a, const platform::simd_float4x4& b);
  void free();

  const platform::gpu::BufferPtr& punchUniformsBuffer() const { return punchUniformsBuffer_; }
  const platform::gpu::BufferPtr& motionBlurPunchUniformsBuffer() const { return motionBlurPunchUniformsBuffer_; }
  const ZVTexturePtr& intermediatePunchTexture() const { return intermediatePunchTexture_; }

 private:
  std::weak_ptr<ZVRendererStateManager> stateManager_;
  platform::gpu::RenderPassDescriptorPtr renderPassDescriptor_;
  platform::gpu::BufferPtr punchUniformsBuffer_;
  platform::gpu::BufferPtr motionBlurPunchUniformsBuffer_;
  ZVTexturePtr intermediatePunchTexture_;
  ZVTexturePtr writerFinalOutputTexture_;
  std::shared_ptr<platform::DispatchQueue> pixelBufferDispatchQueue_;
  std::unique_ptr<platform::gpu::MPSImageSobel> sobal_;
};
