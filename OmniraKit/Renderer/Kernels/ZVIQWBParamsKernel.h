#pragma once
// White-balance scales and colour matrix applied to an image, written as colour or as luma. The
// pipeline is built on first use; nothing is encoded for an empty destination. Used from the
// thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQWBParamsKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& computePipeline() const { return computePipeline_; }
  void generateComputePipeline();

  // Input at texture 0, destination at 1; the 80-byte white-balance record at buffer 0, the luma
  // coefficients at 1, outputRGB as one byte at 2.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture, const platform::gpu::TexturePtr& destTexture,
                             const platform::gpu::BufferPtr& awbAndColorCorrection,
                             const platform::gpu::BufferPtr& lumaCoeffs, bool outputRGB);
  // Two dispatches on one encoder: input → destination with outputRGB, then the white-balance
  // thumbnail → the luma thumbnail with outputThumbRGB. Waits for the fence when there is one and
  // never updates it.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture, const platform::gpu::TexturePtr& destTexture,
                             bool outputRGB, const platform::gpu::TexturePtr& awbThumbTexture,
                             const platform::gpu::TexturePtr& ccLumaThumbTexture,
                             const platform::gpu::BufferPtr& awbAndColorCorrection,
                             const platform::gpu::BufferPtr& lumaCoeffs, bool outputThumbRGB,
                             const platform::gpu::FencePtr& fence);

 private:
  platform::gpu::ComputePipelineStatePtr computePipeline_;
};
