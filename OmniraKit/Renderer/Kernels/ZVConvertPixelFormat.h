/*
 * Declares two families of conversions that meet in one class. The compute operations draw on
 * pipelines held in the private slots, filling a slot when they first need it, and take fences to
 * order their work against other passes. The render operations get their pass, pipeline and
 * vertices from the caller and leave the slots alone. Several operations share one name and are
 * told apart by the number and types of their arguments, so the argument list decides which
 * conversion is encoded.
 */
#pragma once
// Pixel format and colour model changes on the GPU: 8-bit BGRA to and from 16-bit RGBA, Y/CbCr
// to RGB (full range, BT.601), and the two tracks of a dual-track EAC frame combined into one
// image or into cube faces, with or without the overlap band between the tracks. Compute
// operations go into a 2-D destination (nothing for an empty one) and never commit; render
// operations draw one quad into the caller's pass with the caller's pipeline and check nothing.
// Used from the thread that encodes the frame.

#include <cstdint>
#include <vector>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

// Encoding can change the object: the first use of a compute operation fills a pipeline slot, and
// no lock guards that step. One instance therefore can't serve two threads that encode at the same
// time.
class ZVConvertPixelFormat : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  using Fences = std::vector<platform::gpu::FencePtr>;

  // Compute pipelines, each built on first use.
  const platform::gpu::ComputePipelineStatePtr& unormToFloatPipeline() const { return unormToFloatPipeline_; }
  // Returns a reference to the slot itself, so the result is empty until the pipeline has been
  // built, and a reference that is kept shows a later rebuild. The other pipeline accessors work
  // the same way.
  const platform::gpu::ComputePipelineStatePtr& floatToUnormPipeline() const { return floatToUnormPipeline_; }
  const platform::gpu::ComputePipelineStatePtr& yuvToRGBPipeline() const { return yuvToRGBPipeline_; }
  const platform::gpu::ComputePipelineStatePtr& yuvToRGBDualTrackEACPipeline() const {
    return yuvToRGBDualTrackEACPipeline_;
  }
  const platform::gpu::ComputePipelineStatePtr& RGBDualTrackEACPipeline() const { return RGBDualTrackEACPipeline_; }
  const platform::gpu::ComputePipelineStatePtr& yuvToRGBDualTrackEACOverlapPipeline() const {
    return yuvToRGBDualTrackEACOverlapPipeline_;
  }
  const platform::gpu::ComputePipelineStatePtr& RGBDualTrackEACOverlapPipeline() const {
    return RGBDualTrackEACOverlapPipeline_;
  }
  // Calling a generate method ahead of time moves the pipeline build out of the first frame that
  // needs it. Each call discards the current pipeline and builds again, so these methods don't
  // belong in a per-frame path.
  void generateUnormToFloatPipeline();
  void generateFloatToUnormPipeline();
  void generateYuvToRGBPipeline();
  void generateYuvToRGBDualTrackEACPipeline();
  void generateRGBDualTrackEACPipeline();
  void generateYuvToRGBDualTrackEACOverlapPipeline();
  void generateRGBDualTrackEACOverlapPipeline();

  // Compute operations: wait on every fence, bind, dispatch over the destination, update every fence.
  void encodeToCommandBufferUnormToFloat(const platform::gpu::CommandBufferPtr& commandBuffer,
                                         const platform::gpu::TexturePtr& sourceTexture,
                                         const platform::gpu::TexturePtr& destinationTexture, const Fences* fences);
  // The fences pointer is handed on as it comes. Null is what the band reprojection kernel passes
  // to the same helper for a pass without fences.
  void encodeToCommandBufferFloatToUnorm(const platform::gpu::CommandBufferPtr& commandBuffer,
                                         const platform::gpu::TexturePtr& sourceTexture,
                                         const platform::gpu::TexturePtr& destinationTexture, const Fences* fences);
  // One track with Y and CbCr in separate textures. The render overload for a single RGB texture
  // also takes five arguments, and the argument types after the command buffer separate the two.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& textureY, const platform::gpu::TexturePtr& textureCbCr,
                             const platform::gpu::TexturePtr& destinationTexture, const Fences* fences);
  // Both tracks are read in one pass and written to one destination, so the two must belong to the
  // same frame when this is encoded.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& textureYTop,
                             const platform::gpu::TexturePtr& textureCbCrTop,
                             const platform::gpu::TexturePtr& textureYBottom,
                             const platform::gpu::TexturePtr& textureCbCrBottom,
                             const platform::gpu::TexturePtr& destinationTexture, const Fences* fences);
  // Needs a name of its own because its parameter types are identical to those of the overload for
  // Y, CbCr and a destination; C++ would not allow both under one name.
  void encodeToCommandBufferTextureRGBTop(const platform::gpu::CommandBufferPtr& commandBuffer,
                                   const platform::gpu::TexturePtr& textureRGBTop,
                                   const platform::gpu::TexturePtr& textureRGBBottom,
                                   const platform::gpu::TexturePtr& destinationTexture, const Fences* fences);

  // Render operations.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer,
                             const platform::gpu::TexturePtr& inputTexture);
  // Differs from the next overload only in the type of the last argument: a buffer here means
  // stabilization data for an RGB input, a texture there means the CbCr plane.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::BufferPtr& stabilizationBuffer);
  // There is no fence parameter here or in the other render operations, so ordering against other
  // passes is up to the caller.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer, const platform::gpu::TexturePtr& textureY,
                             const platform::gpu::TexturePtr& textureCbCr);
  // Has seven parameters, like the dual-track compute overload, but takes a pass descriptor where
  // that one takes a texture.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer, const platform::gpu::TexturePtr& textureY,
                             const platform::gpu::TexturePtr& textureCbCr,
                             const platform::gpu::BufferPtr& stabilizationBuffer);
  // One call encodes one draw into the pass it is given, so which cube face or faces are written
  // depends on the caller's descriptor, pipeline and vertices.
  void dualTrackEACEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                         const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                         const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                         const platform::gpu::BufferPtr& vertexBuffer,
                                         const platform::gpu::TexturePtr& textureYTop,
                                         const platform::gpu::TexturePtr& textureCbCrTop,
                                         const platform::gpu::TexturePtr& textureYBottom,
                                         const platform::gpu::TexturePtr& textureCbCrBottom);
  // The parameter types match those of the Y and CbCr render overload exactly, so the separate
  // name is what keeps two RGB tracks from being taken for two planes of one image.
  void dualTrackEACEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                         const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                         const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                         const platform::gpu::BufferPtr& vertexBuffer,
                                         const platform::gpu::TexturePtr& textureTop,
                                         const platform::gpu::TexturePtr& textureBottom);
  // `front` is bound as one byte at fragment buffer 1: 1 for the front side, 0 for the back.
  void overlapEACEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                       const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                       const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                       const platform::gpu::BufferPtr& vertexBuffer,
                                       const platform::gpu::TexturePtr& textureYTop,
                                       const platform::gpu::TexturePtr& textureCbCrTop,
                                       const platform::gpu::TexturePtr& textureYBottom,
                                       const platform::gpu::TexturePtr& textureCbCrBottom,
                                       const platform::gpu::BufferPtr& eacOverlapScalesBuffer, bool front);
  // The variant for tracks that are already RGB. It is picked by its two textures in place of
  // four, and the scales buffer and front flag mean the same in both.
  void overlapEACEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                       const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                       const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                       const platform::gpu::BufferPtr& vertexBuffer,
                                       const platform::gpu::TexturePtr& textureTop,
                                       const platform::gpu::TexturePtr& textureBottom,
                                       const platform::gpu::BufferPtr& eacOverlapScalesBuffer, bool front);

 private:
  // The encode methods take an empty slot as the request to build, so emptying one is enough to
  // have it built again on its next use. A slot must go only with its own generate method, since
  // all of them have the same type and a mix-up would compile.
  platform::gpu::ComputePipelineStatePtr unormToFloatPipeline_, floatToUnormPipeline_, yuvToRGBPipeline_,
      yuvToRGBDualTrackEACPipeline_, RGBDualTrackEACPipeline_, yuvToRGBDualTrackEACOverlapPipeline_,
      RGBDualTrackEACOverlapPipeline_;
};
