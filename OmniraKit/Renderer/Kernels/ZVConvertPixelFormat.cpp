/*
 * Encodes pixel format and colour conversions by two routes. The compute route checks the
 * destination, fills its pipeline slot if that is empty, and dispatches one pass sized by the
 * destination. The render route forwards the caller's pass, pipeline and vertex buffer together
 * with an ordered list of textures and buffers. The pipeline slots are the only state kept between
 * calls, and the render route doesn't read them. Both routes end in a base class helper, so the
 * work here is choosing the pipeline and fixing the binding order that the shaders expect.
 */
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"

namespace {

// Shared by the float-to-unorm, YUV and dual-track compute passes, so in a GPU capture these are
// told apart by their pipeline and not by their label. The render passes each carry a label of
// their own.
constexpr std::string_view kEncoderLabel = "ZVConvertPixelFormatEncoder";

}  // namespace

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::RenderPassDescriptorPtr;
using platform::gpu::RenderPipelineStatePtr;
using platform::gpu::TexturePtr;

void ZVConvertPixelFormat::generateUnormToFloatPipeline() {
  // Emptying the slot first turns an explicit call into a forced rebuild, even when a pipeline is
  // already there. The old pipeline is dropped before the new one exists, so a failed build leaves
  // nothing to fall back on. The other generate methods of this class follow the same two steps.
  unormToFloatPipeline_.reset();
  pipeline(unormToFloatPipeline_, "bgra8unorm_to_rgba16", "Error occurred when compiling UnormToFloatPipeline %@");
}

void ZVConvertPixelFormat::generateFloatToUnormPipeline() {
  floatToUnormPipeline_.reset();
  pipeline(floatToUnormPipeline_, "rgba16_to_bgra8unorm", "Error occurred when compiling FloatToUnormPipeline %@");
}

void ZVConvertPixelFormat::generateYuvToRGBPipeline() {
  yuvToRGBPipeline_.reset();
  // The string names the shader function, so renaming the shader means changing it here too; the
  // C++ compiler can't notice a mismatch.
  pipeline(yuvToRGBPipeline_, "yuv_to_rgba", "Error occurred when compiling YuvToRGBPipeline %@");
}

void ZVConvertPixelFormat::generateYuvToRGBDualTrackEACPipeline() {
  yuvToRGBDualTrackEACPipeline_.reset();
  pipeline(yuvToRGBDualTrackEACPipeline_, "yuv_to_rgba_dual_track_EAC",
           "Error occurred when compiling YuvToRGBDualTrackEACPipeline %@");
}

void ZVConvertPixelFormat::generateRGBDualTrackEACPipeline() {
  RGBDualTrackEACPipeline_.reset();
  pipeline(RGBDualTrackEACPipeline_, "combine_rgb_dual_track_EAC",
           "Error occurred when compiling RGBDualTrackEACPipeline %@");
}

void ZVConvertPixelFormat::generateYuvToRGBDualTrackEACOverlapPipeline() {
  yuvToRGBDualTrackEACOverlapPipeline_.reset();
  pipeline(yuvToRGBDualTrackEACOverlapPipeline_, "yuv_to_rgba_dual_track_EAC_Overlap",
           "Error occurred when compiling YuvToRGBDualTrackEACOverlapPipeline %@");
}

void ZVConvertPixelFormat::generateRGBDualTrackEACOverlapPipeline() {
  RGBDualTrackEACOverlapPipeline_.reset();
  pipeline(RGBDualTrackEACOverlapPipeline_, "combine_rgb_dual_track_EAC_Overlap",
           "Error occurred when compiling RGBDualTrackEACOverlapPipeline %@");
}

void ZVConvertPixelFormat::encodeToCommandBufferUnormToFloat(const CommandBufferPtr& commandBuffer,
                                                             const TexturePtr& sourceTexture,
                                                             const TexturePtr& destinationTexture,
                                                             const Fences* fences) {
  // Coming before both the build and the encoder, this test makes an empty destination cost
  // nothing. It also bypasses the fences: none is waited on or updated, so later work must not
  // count on this call to signal them. The other compute operations below start the same way.
  if (!hasTexels(destinationTexture)) return;
  // The slot has to be tested here because the generate method empties it each time: an
  // unconditional call would build the pipeline again on every frame. If a build leaves the slot
  // empty, the next encode tries again.
  if (!unormToFloatPipeline_) generateUnormToFloatPipeline();
  // The grid comes from the destination alone. With a 1920 by 1080 destination the pass covers
  // 1920 by 1080 positions, whatever the size of the source.
  encodeCompute(commandBuffer, "", unormToFloatPipeline_, {sourceTexture, destinationTexture}, {}, fences,
                destinationTexture->width(), destinationTexture->height());
}

void ZVConvertPixelFormat::encodeToCommandBufferFloatToUnorm(const CommandBufferPtr& commandBuffer,
                                                             const TexturePtr& sourceTexture,
                                                             const TexturePtr& destinationTexture,
                                                             const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!floatToUnormPipeline_) generateFloatToUnormPipeline();
  encodeCompute(commandBuffer, kEncoderLabel, floatToUnormPipeline_, {sourceTexture, destinationTexture}, {}, fences,
                destinationTexture->width(), destinationTexture->height());
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                                 const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                                 const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!yuvToRGBPipeline_) generateYuvToRGBPipeline();
  // Y, CbCr and the destination take texture places 0, 1 and 2. No buffer is bound, so the
  // conversion coefficients are not supplied from here, unlike in the band reprojection kernel,
  // which binds a matrix.
  encodeCompute(commandBuffer, kEncoderLabel, yuvToRGBPipeline_, {textureY, textureCbCr, destinationTexture}, {},
                fences, destinationTexture->width(), destinationTexture->height());
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureYTop,
                                                 const TexturePtr& textureCbCrTop, const TexturePtr& textureYBottom,
                                                 const TexturePtr& textureCbCrBottom,
                                                 const TexturePtr& destinationTexture, const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!yuvToRGBDualTrackEACPipeline_) generateYuvToRGBDualTrackEACPipeline();
  // Each track keeps its Y next to its CbCr, top track first, which puts the destination at
  // texture place 4. All five textures have the same C++ type, so the compiler would accept a
  // swapped pair and the tracks would change places.
  encodeCompute(commandBuffer, kEncoderLabel, yuvToRGBDualTrackEACPipeline_,
                {textureYTop, textureCbCrTop, textureYBottom, textureCbCrBottom, destinationTexture}, {}, fences,
                destinationTexture->width(), destinationTexture->height());
}

void ZVConvertPixelFormat::encodeToCommandBufferTextureRGBTop(const CommandBufferPtr& commandBuffer,
                                                              const TexturePtr& textureRGBTop,
                                                              const TexturePtr& textureRGBBottom,
                                                              const TexturePtr& destinationTexture,
                                                              const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!RGBDualTrackEACPipeline_) generateRGBDualTrackEACPipeline();
  // The layout is the same as in the single-track YUV pass, three textures with the destination
  // last. Only the pipeline makes the shader read the second texture as a bottom track and not as
  // CbCr.
  encodeCompute(commandBuffer, kEncoderLabel, RGBDualTrackEACPipeline_,
                {textureRGBTop, textureRGBBottom, destinationTexture}, {}, fences, destinationTexture->width(),
                destinationTexture->height());
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                 const RenderPassDescriptorPtr& passDescriptor,
                                                 const RenderPipelineStatePtr& renderPipelineState,
                                                 const BufferPtr& vertexBuffer, const TexturePtr& inputTexture) {
  // No slot or size is consulted. The output goes to the attachments of the pass descriptor, so
  // the caller's pipeline must already match their formats and expect one input texture.
  encodeRender(commandBuffer, passDescriptor, "ZVConvertPixelFormatRGBEncoder", renderPipelineState, vertexBuffer,
               {inputTexture}, {});
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                 const RenderPassDescriptorPtr& passDescriptor,
                                                 const RenderPipelineStatePtr& renderPipelineState,
                                                 const BufferPtr& vertexBuffer, const TexturePtr& inputTexture,
                                                 const BufferPtr& stabilizationBuffer) {
  // This overload adds a buffer and a different label but doesn't select a shader: the caller's
  // pipeline has to be one that reads the stabilization data.
  encodeRender(commandBuffer, passDescriptor, "ZVConvertPixelFormatRGBEncoderWithStabilization", renderPipelineState,
               vertexBuffer, {inputTexture}, {Argument::of(stabilizationBuffer)});
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                 const RenderPassDescriptorPtr& passDescriptor,
                                                 const RenderPipelineStatePtr& renderPipelineState,
                                                 const BufferPtr& vertexBuffer, const TexturePtr& textureY,
                                                 const TexturePtr& textureCbCr) {
  // The textures keep the order of the compute version, Y then CbCr, but no destination follows
  // them because the render pass holds the target.
  encodeRender(commandBuffer, passDescriptor, "ZVConvertPixelFormatYUVEncoder", renderPipelineState, vertexBuffer,
               {textureY, textureCbCr}, {});
}

void ZVConvertPixelFormat::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                 const RenderPassDescriptorPtr& passDescriptor,
                                                 const RenderPipelineStatePtr& renderPipelineState,
                                                 const BufferPtr& vertexBuffer, const TexturePtr& textureY,
                                                 const TexturePtr& textureCbCr, const BufferPtr& stabilizationBuffer) {
  // Textures and buffers are numbered separately, so the second texture doesn't move the
  // stabilization data: it stays the first buffer, as in the RGB variant.
  encodeRender(commandBuffer, passDescriptor, "ZVConvertPixelFormatYUVEncoderWithStabilization", renderPipelineState,
               vertexBuffer, {textureY, textureCbCr}, {Argument::of(stabilizationBuffer)});
}

void ZVConvertPixelFormat::dualTrackEACEncodeToCommandBuffer(
    const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& passDescriptor,
    const RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer, const TexturePtr& textureYTop,
    const TexturePtr& textureCbCrTop, const TexturePtr& textureYBottom, const TexturePtr& textureCbCrBottom) {
  // The four inputs are in the same order as in the dual-track compute pass, here without a
  // destination after them.
  encodeRender(commandBuffer, passDescriptor, "DualTrackEACCubeYUV", renderPipelineState, vertexBuffer,
               {textureYTop, textureCbCrTop, textureYBottom, textureCbCrBottom}, {});
}

void ZVConvertPixelFormat::dualTrackEACEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                             const RenderPassDescriptorPtr& passDescriptor,
                                                             const RenderPipelineStatePtr& renderPipelineState,
                                                             const BufferPtr& vertexBuffer, const TexturePtr& textureTop,
                                                             const TexturePtr& textureBottom) {
  // Apart from the label, the call has the same shape as the Y and CbCr render pass. A YUV
  // pipeline passed here by mistake would read the bottom track as chroma.
  encodeRender(commandBuffer, passDescriptor, "DualTrackEACCubeRGB", renderPipelineState, vertexBuffer,
               {textureTop, textureBottom}, {});
}

void ZVConvertPixelFormat::overlapEACEncodeToCommandBuffer(
    const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& passDescriptor,
    const RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer, const TexturePtr& textureYTop,
    const TexturePtr& textureCbCrTop, const TexturePtr& textureYBottom, const TexturePtr& textureCbCrBottom,
    const BufferPtr& eacOverlapScalesBuffer, bool front) {
  // Using uint8_t fixes the size at one byte and the value at 1 or 0, where C++ leaves the size of
  // bool to the implementation. As a named local it also stays alive until encodeRender returns.
  const uint8_t flag = front ? 1 : 0;
  // The scales are the first buffer and the flag the second, and the shader relies on that order.
  // One call carries one value of the flag, so drawing both sides takes two calls.
  encodeRender(commandBuffer, passDescriptor, "ZVYCbCrOverlapDualTrackEACEncoderCube", renderPipelineState,
               vertexBuffer, {textureYTop, textureCbCrTop, textureYBottom, textureCbCrBottom},
               {Argument::of(eacOverlapScalesBuffer), Argument::value(flag)});
}

void ZVConvertPixelFormat::overlapEACEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                           const RenderPassDescriptorPtr& passDescriptor,
                                                           const RenderPipelineStatePtr& renderPipelineState,
                                                           const BufferPtr& vertexBuffer, const TexturePtr& textureTop,
                                                           const TexturePtr& textureBottom,
                                                           const BufferPtr& eacOverlapScalesBuffer, bool front) {
  const uint8_t flag = front ? 1 : 0;
  // Going from four textures to two moves no buffer: the scales and the flag keep the places they
  // have in the YUV variant.
  encodeRender(commandBuffer, passDescriptor, "ZVRgbOverlapDualTrackEACEncoderCube", renderPipelineState, vertexBuffer,
               {textureTop, textureBottom}, {Argument::of(eacOverlapScalesBuffer), Argument::value(flag)});
}
