/*
 * Encodes GPU passes that take front, back and mask textures, either as compute passes into a
 * destination texture or as render passes for a cube map. Each compute method returns early when
 * the destination has no texels, makes its pipeline if the member is still empty, and hands
 * textures, small values and the destination's size to encodeCompute. The five compute pipelines
 * are kept in members for later calls, while the render methods take theirs from the caller.
 * Textures are told apart only by their place in the list, so that order must stay in step with
 * the shader function.
 */
#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::RenderPassDescriptorPtr;
using platform::gpu::RenderPipelineStatePtr;
using platform::gpu::TexturePtr;

// The held pipeline is dropped before a new one is requested, so a direct call replaces it, and a
// failed build cannot leave the former one in use. The other generate methods follow the same
// pattern.
void ZVAdditionKernel::generateLowestLaplacianPipeline() {
  lowestLaplacian_.reset();
  pipeline(lowestLaplacian_, "additionForLowestLaplacian", "Error occurred when compiling LowestLaplacianPipeline %@");
}

// Serves the overload that takes an inverse tone curve, a pyramid level and two flags.
void ZVAdditionKernel::generateLaplacianPipeline() {
  laplacian_.reset();
  pipeline(laplacian_, "additionForLaplacian", "Error occurred when compiling LaplacianPipeline %@");
}

// Serves the shorter Laplacian overload, whose shader gets neither a tone curve nor any values.
void ZVAdditionKernel::generateLaplacianPipelineIQ8() {
  laplacianIQ8_.reset();
  pipeline(laplacianIQ8_, "additionForLaplacianIQ8", "Error occurred when compiling LaplacianPipelineIQ8 %@");
}

void ZVAdditionKernel::generateNoMultibandPipeline() {
  noMultiband_.reset();
  pipeline(noMultiband_, "additionNoMultiband", "Error occurred when compiling NoMultibandPipeline %@");
}

void ZVAdditionKernel::generateNoMultibandTestLimitedPipeline() {
  noMultibandTestLimited_.reset();
  pipeline(noMultibandTestLimited_, "additionNoMultibandTestLimited",
           "Error occurred when compiling NoMultibandTestLimitedPipeline %@");
}

// The form for the lowest level: unlike the Laplacian overloads below, it takes one texture per
// lens and no result from a lower level.
void ZVAdditionKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& frontTexture,
                                             const TexturePtr& backTexture, const TexturePtr& maskTexture,
                                             const TexturePtr& destinationTexture) {
  // This test has to come first, because the destination's width and height are read below to size
  // the dispatch.
  if (!hasTexels(destinationTexture)) return;
  // Made on first use. As long as the member is empty, each call tries the build again.
  if (!lowestLaplacian_) generateLowestLaplacianPipeline();
  encodeCompute(commandBuffer, "additionForLowestLaplacian Encoder", lowestLaplacian_,
                {frontTexture, backTexture, maskTexture, destinationTexture}, {}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}

// Takes a large and a small texture per lens plus the lower level's result. That result is an
// input here, so the pass that fills it must be encoded before this one.
void ZVAdditionKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& frontTextureLarge,
                                             const TexturePtr& frontTextureSmall, const TexturePtr& backTextureLarge,
                                             const TexturePtr& backTextureSmall, const TexturePtr& maskTexture,
                                             const TexturePtr& inverseToneCurve, const TexturePtr& lowerLaplacianResult,
                                             const TexturePtr& destinationTexture, int32_t pyrLevel, bool useIQB,
                                             bool usingEAC) {
  if (!hasTexels(destinationTexture)) return;
  if (!laplacian_) generateLaplacianPipeline();
  // The flags go to the shader as single bytes holding 0 or 1, because the language does not fix
  // the size of bool. The pyramid level beside them stays a four-byte integer.
  const uint8_t iqb = useIQB ? 1 : 0, eac = usingEAC ? 1 : 0;
  encodeCompute(commandBuffer, "additionForLaplacian Encoder", laplacian_,
                {frontTextureLarge, frontTextureSmall, backTextureLarge, backTextureSmall, maskTexture,
                 inverseToneCurve, lowerLaplacianResult, destinationTexture},
                {Argument::value(pyrLevel), Argument::value(iqb), Argument::value(eac)}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}

// Without the tone curve in the list, lowerLaplacianResult moves from place 6 to 5 and the
// destination from 7 to 6, counting from 0, so this list does not suit the shader of the longer
// overload. The encoder label is the same for both; the pipeline is what differs.
void ZVAdditionKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& frontTextureLarge,
                                             const TexturePtr& frontTextureSmall, const TexturePtr& backTextureLarge,
                                             const TexturePtr& backTextureSmall, const TexturePtr& maskTexture,
                                             const TexturePtr& lowerLaplacianResult,
                                             const TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  if (!laplacianIQ8_) generateLaplacianPipelineIQ8();
  encodeCompute(commandBuffer, "additionForLaplacian Encoder", laplacianIQ8_,
                {frontTextureLarge, frontTextureSmall, backTextureLarge, backTextureSmall, maskTexture,
                 lowerLaplacianResult, destinationTexture},
                {}, nullptr, destinationTexture->width(), destinationTexture->height());
}

// Joins the two pictures in one pass, without pyramid inputs. The tone curve is passed whether or
// not the conversion flag is set, so the texture list keeps its shape and the flag alone tells the
// shader which case applies.
void ZVAdditionKernel::encodeNoMultibandToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                        const TexturePtr& frontTexture, const TexturePtr& backTexture,
                                                        const TexturePtr& maskTexture,
                                                        const TexturePtr& inverseToneCurve, bool logToLinearConversion,
                                                        const TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  if (!noMultiband_) generateNoMultibandPipeline();
  const uint8_t logToLinear = logToLinearConversion ? 1 : 0;
  // The tone curve comes after the destination, so the first four places match those of the
  // overload below.
  encodeCompute(commandBuffer, "additionForNoMultiband Encoder", noMultiband_,
                {frontTexture, backTexture, maskTexture, destinationTexture, inverseToneCurve},
                {Argument::value(logToLinear)}, nullptr, destinationTexture->width(), destinationTexture->height());
}

// Leaving out the tone curve and the flag does more than apply defaults: this overload runs a
// different shader function with a pipeline of its own.
void ZVAdditionKernel::encodeNoMultibandToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                        const TexturePtr& frontTexture, const TexturePtr& backTexture,
                                                        const TexturePtr& maskTexture,
                                                        const TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  if (!noMultibandTestLimited_) generateNoMultibandTestLimitedPipeline();
  encodeCompute(commandBuffer, "additionForNoMultibandTestLimited Encoder", noMultibandTestLimited_,
                {frontTexture, backTexture, maskTexture, destinationTexture}, {}, nullptr,
                destinationTexture->width(), destinationTexture->height());
}

// A render pass, so there is no destination texture to test or measure: the target comes with the
// pass descriptor, and the caller must supply a pipeline state that suits it. The three textures
// are the same inputs as in the lowest-level compute pass.
void ZVAdditionKernel::laplacianCubeEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                          const RenderPassDescriptorPtr& passDescriptor,
                                                          const RenderPipelineStatePtr& renderPipelineState,
                                                          const BufferPtr& vertexBuffer, const TexturePtr& frontTexture,
                                                          const TexturePtr& backTexture, const TexturePtr& maskTexture) {
  encodeRender(commandBuffer, passDescriptor, "Cube Map Laplacian First Level Encoder", renderPipelineState,
               vertexBuffer, {frontTexture, backTexture, maskTexture}, {});
}

// The render counterpart of the shorter Laplacian compute overload: the same six inputs in the
// same order, with the target again set by the pass descriptor. The lower level's result must have
// been encoded earlier, and no extra values are passed.
void ZVAdditionKernel::laplacianCubeEncodeToCommandBuffer(
    const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& passDescriptor,
    const RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
    const TexturePtr& frontTextureLarge, const TexturePtr& frontTextureSmall, const TexturePtr& backTextureLarge,
    const TexturePtr& backTextureSmall, const TexturePtr& maskTexture, const TexturePtr& lowerLaplacianResult) {
  encodeRender(commandBuffer, passDescriptor, "Cube Map Laplacian Encoder", renderPipelineState, vertexBuffer,
               {frontTextureLarge, frontTextureSmall, backTextureLarge, backTextureSmall, maskTexture,
                lowerLaplacianResult},
               {});
}
