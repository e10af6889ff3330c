#pragma once
// Colour mapping through one 3-D LUT, or through two LUTs blended by two weights (float32 w0, w1
// in a buffer), followed by a tone curve, as compute passes. Pipelines are built on first use;
// nothing is built or encoded for an empty destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQLut3DKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  const platform::gpu::ComputePipelineStatePtr& computePipelineCombined() const { return computePipelineCombined_; }
  void generateComputePipeline();
  void generateComputePipelineCombined();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& lut3DTexture,
                             const platform::gpu::TexturePtr& toneCurveTexture,
                             const platform::gpu::TexturePtr& destTexture);
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& left3DLutTexture,
                             const platform::gpu::TexturePtr& right3DLutTexture,
                             const platform::gpu::TexturePtr& toneCurveTexture,
                             const platform::gpu::TexturePtr& destTexture,
                             const platform::gpu::BufferPtr& interpolationWeightsBuffer);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_, computePipelineCombined_;
};
