#pragma once
// The projections of one fisheye lens: compute passes onto an equirectangular destination (Y/CbCr
// or RGB input, with or without the image-quality chain or the seam warp, or one half of a
// side-by-side frame), and render passes onto the six faces of a cube target with the caller's
// pipeline. The lens's calibration buffer is either record version; `front` (one byte) selects
// the lens, and in a side-by-side frame its half. Compute pipelines are built once on first use,
// also when several queues use the kernel first at the same time; nothing is encoded for an
// empty destination. Each encoder call is used from one thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVFishEyeToEquirectangularKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  using Fences = std::vector<platform::gpu::FencePtr>;
  using BufferPtr = platform::gpu::BufferPtr;
  using CommandBufferPtr = platform::gpu::CommandBufferPtr;
  using TexturePtr = platform::gpu::TexturePtr;
  using PipelinePtr = platform::gpu::ComputePipelineStatePtr;

  enum Pipeline : size_t {
    kSingle,
    kPhoto,
    kRGBWarp,
    kRGBWarpExtraLut,
    kYUVWarp,
    kTestLimitedRGB,
    kTestLimitedYUV,
    kTestLimitedRGBV2,
    kTestLimitedYUVV2,
    kSideBySideFisheyeRGBV2,
    kSideBySideFisheyeYUVV2,
    kPipelineCount
  };

  // The pipelines, empty until first used (or when their build failed).
  const PipelinePtr& singleComputePipeline() const { return pipelines_[kSingle]; }
  const PipelinePtr& photoPipeline() const { return pipelines_[kPhoto]; }
  const PipelinePtr& rgbWarpPipeline() const { return pipelines_[kRGBWarp]; }
  const PipelinePtr& rgbWarpExtraLutPipeline() const { return pipelines_[kRGBWarpExtraLut]; }
  const PipelinePtr& yuvWarpPipeline() const { return pipelines_[kYUVWarp]; }
  const PipelinePtr& testLimitedRGBPipeline() const { return pipelines_[kTestLimitedRGB]; }
  const PipelinePtr& testLimitedYUVPipeline() const { return pipelines_[kTestLimitedYUV]; }
  const PipelinePtr& testLimitedRGBPipelineV2() const { return pipelines_[kTestLimitedRGBV2]; }
  const PipelinePtr& testLimitedYUVPipelineV2() const { return pipelines_[kTestLimitedYUVV2]; }
  const PipelinePtr& sideBySideFisheyeRGBPipelineV2() const { return pipelines_[kSideBySideFisheyeRGBV2]; }
  const PipelinePtr& sideBySideFisheyeYUVPipelineV2() const { return pipelines_[kSideBySideFisheyeYUVV2]; }
  // Builds the pipeline again (its function name and failure log line are fixed per pipeline).
  void generatePipeline(Pipeline which);

  // Y/CbCr with the image-quality chain.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                             const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                             const TexturePtr& toneCurveLutTexture, const TexturePtr& toneCurveForwardLutTexture,
                             const BufferPtr& colorConversionBuffer, const BufferPtr& calibrationDataBuffer,
                             const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences);
  // RGB (a photo) with the image-quality chain.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                             const TexturePtr& destinationTexture, const TexturePtr& toneCurveLutTexture,
                             const TexturePtr& toneCurveForwardLutTexture, const BufferPtr& calibrationDataBuffer,
                             const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences);
  // RGB with the seam warp.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                             const TexturePtr& warpTexture, const TexturePtr& destinationTexture,
                             const TexturePtr& toneCurveLutTexture, const BufferPtr& calibrationDataBuffer, bool front,
                             const BufferPtr& imageParamsBuffer, const Fences* fences);
  // RGB with the seam warp and the forward tone curve.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                             const TexturePtr& warpTexture, const TexturePtr& destinationTexture,
                             const TexturePtr& toneCurveLutTexture, const TexturePtr& toneCurveForwardLutTexture,
                             const BufferPtr& calibrationDataBuffer, bool front, const BufferPtr& imageParamsBuffer,
                             bool useIQA, const Fences* fences);
  // Y/CbCr with the seam warp.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                             const TexturePtr& textureCbCr, const TexturePtr& warpTexture,
                             const TexturePtr& destinationTexture, const TexturePtr& toneCurveLutTexture,
                             const TexturePtr& toneCurveForwardLutTexture, const BufferPtr& colorConversionBuffer,
                             const BufferPtr& calibrationDataBuffer, bool front, const BufferPtr& imageParamsBuffer,
                             bool useIQA, const Fences* fences);
  // The plain projections of a version 1 record.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                             const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                             const BufferPtr& calibrationDataBuffer);
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                             const TexturePtr& destinationTexture, const BufferPtr& calibrationDataBuffer);
  // The plain projections of a version 2 record.
  void encodeV2ToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                               const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                               const BufferPtr& calibrationDataV2Buffer);
  void encodeV2ToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                               const TexturePtr& destinationTexture, const BufferPtr& calibrationDataV2Buffer);
  // One lens of a side-by-side frame.
  void encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                       const TexturePtr& destinationTexture, const BufferPtr& calibrationDataV2Buffer,
                                       bool front);
  void encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                       const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                       const BufferPtr& calibrationDataV2Buffer, bool front);

  // Onto the six faces of the pass's cube target.
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const BufferPtr& vertexBuffer, const TexturePtr& textureY, const TexturePtr& textureCbCr,
                             const BufferPtr& calibrationDataV2Buffer);
  void encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const BufferPtr& vertexBuffer, const TexturePtr& inputTexture,
                             const BufferPtr& calibrationDataV2Buffer);
  void encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                       const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                       const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                       const BufferPtr& vertexBuffer, const TexturePtr& textureY,
                                       const TexturePtr& textureCbCr, const BufferPtr& calibrationDataV2Buffer,
                                       bool front);
  void encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                       const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                       const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                       const BufferPtr& vertexBuffer, const TexturePtr& inputTexture,
                                       const BufferPtr& calibrationDataV2Buffer, bool front);

 private:
  PipelinePtr built(Pipeline which);
  void compute(Pipeline which, const CommandBufferPtr& commandBuffer, const char* label,
               std::initializer_list<TexturePtr> textures, std::initializer_list<Argument> buffers,
               const Fences* fences, const TexturePtr& destination);

  std::mutex buildMutex_;
  std::array<PipelinePtr, kPipelineCount> pipelines_;
};
