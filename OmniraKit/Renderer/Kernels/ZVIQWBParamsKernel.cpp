/*
 * Applies one white-balance record and one set of luma coefficients to an image, and optionally to
 * a thumbnail in the same encoder. The shorter overload leaves the encoding to the inherited
 * encodeCompute; the longer one drives the encoder itself, because it needs two dispatches and a
 * fence wait. Both share the lazily built pipeline and the same binding layout, so a change to the
 * kernel's arguments has to be made in both.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQWBParamsKernel.h"

#include "OmniraKit/Renderer/ZVRenderKernelUtilities.h"
#include "platform/gpu/ComputeCommandEncoder.h"

void ZVIQWBParamsKernel::generateComputePipeline() {
  // The held pipeline is released first, so a direct call starts from an empty pointer and not
  // from the earlier state.
  computePipeline_.reset();
  pipeline(computePipeline_, "applyWBScalesAndColorMatrix", "Error occurred when compiling ComputePipeline %@");
}

void ZVIQWBParamsKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::TexturePtr& inputTexture,
                                               const platform::gpu::TexturePtr& destTexture,
                                               const platform::gpu::BufferPtr& awbAndColorCorrection,
                                               const platform::gpu::BufferPtr& lumaCoeffs, bool outputRGB) {
  if (!hasTexels(destTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  const uint8_t rgb = outputRGB ? 1 : 0;
  encodeCompute(commandBuffer, "WBParamsEncoder", computePipeline_, {inputTexture, destTexture},
                {Argument::of(awbAndColorCorrection), Argument::of(lumaCoeffs), Argument::value(rgb)}, nullptr,
                destTexture->width(), destTexture->height());
}

void ZVIQWBParamsKernel::encodeToCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputTexture,
    const platform::gpu::TexturePtr& destTexture, bool outputRGB, const platform::gpu::TexturePtr& awbThumbTexture,
    const platform::gpu::TexturePtr& ccLumaThumbTexture, const platform::gpu::BufferPtr& awbAndColorCorrection,
    const platform::gpu::BufferPtr& lumaCoeffs, bool outputThumbRGB, const platform::gpu::FencePtr& fence) {
  // The command buffer is tested here because this overload dereferences it directly to create the
  // encoder.
  if (!commandBuffer || !hasTexels(destTexture)) return;
  if (!computePipeline_) generateComputePipeline();
  auto encoder = commandBuffer->computeCommandEncoder();
  encoder->setLabel("WBParamsEncoder");
  // The wait has to precede the dispatches, so that neither pass starts before the fenced work is
  // done.
  if (fence) encoder->waitForFence(fence);
  encoder->setComputePipelineState(computePipeline_);
  const platform::gpu::ComputePipelineState limits(nullptr);
  // Gives the dispatch helper an object to refer to even when the build left no pipeline, where
  // dereferencing the empty pointer would be undefined.
  const platform::gpu::ComputePipelineState& sizing = computePipeline_ ? *computePipeline_ : limits;
  const auto pass = [&](const platform::gpu::TexturePtr& in, const platform::gpu::TexturePtr& out, bool rgb) {
    const uint8_t flag = rgb ? 1 : 0;
    encoder->setTexture(in, 0);
    encoder->setTexture(out, 1);
    encoder->setBuffer(awbAndColorCorrection, 0, 0);
    encoder->setBuffer(lumaCoeffs, 0, 1);
    // The flag is sent as exactly one byte at index 2: with outputRGB true and outputThumbRGB
    // false, the first pass sends 1 and the second 0.
    encoder->setBytes(&flag, 1, 2);
    // The grid follows this pass's own output, so the thumbnail is dispatched at its own size and
    // not at the main image's.
    ZVRenderKernelUtilities::dispatchCommandEncoder(*encoder, sizing, out->width(), out->height(),
                                                    dispatchThreadsSupport());
  };
  pass(inputTexture, destTexture, outputRGB);
  // Without a luma thumbnail to write, the call reduces to the main pass; the encoder is still
  // ended below.
  if (hasTexels(ccLumaThumbTexture)) pass(awbThumbTexture, ccLumaThumbTexture, outputThumbRGB);
  encoder->endEncoding();
}
