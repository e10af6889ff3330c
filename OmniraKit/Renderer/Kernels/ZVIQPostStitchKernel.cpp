/*
 * Encodes passes that take an input texture to a destination: a full form, a default form, an AWB
 * form and a stabilization-only form, each with and without the ERS buffers. These eight are
 * compute passes, each with its own pipeline slot, built on demand and kept for later calls. Two
 * further cube forms are render passes that use the caller's pipeline state and touch no slot. No
 * pass depends on another having been encoded, so the caller picks the form that matches the
 * textures and buffers it has.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"

using platform::gpu::CommandBufferPtr;
using BufferPtr = platform::gpu::BufferPtr;
using TexturePtr = platform::gpu::TexturePtr;

// Expands to one complete build method that empties its slot and then builds into it, so a second
// call replaces the pipeline rather than keeping the old one. The uses take no trailing semicolon
// because the expansion is a whole function definition. The method and slot named in a use must be
// the pair that the matching encode method tests and calls; otherwise that method would find its
// slot still empty after building.
#define ZV_BUILDER(method, slot, function, message) \
  void ZVIQPostStitchKernel::method() {             \
    slot.reset();                                   \
    pipeline(slot, function, message);              \
  }
// The function string selects the shader function by name, so it has to match the shader source
// exactly; the compiler cannot check it, and a mistake shows up only when the pipeline is built.
ZV_BUILDER(generateComputePipelineERS, computePipelineERS_, "applyPostStitchERS",
           "Error occurred when compiling ComputePipelineERS %@")
ZV_BUILDER(generateComputePipelineERSDefault, computePipelineERSDefault_, "applyPostStitchERSDefault",
           "Error occurred when compiling ComputePipelineERSDefault %@")
ZV_BUILDER(generateComputePipelineERSAWB, computePipelineERSAWB_, "applyPostStitchERSAWB",
           "Error occurred when compiling ComputePipelineERSAWB %@")
ZV_BUILDER(generateComputePipeline, computePipeline_, "applyPostStitch",
           "Error occurred when compiling ComputePipeline %@")
ZV_BUILDER(generateComputePipelineDefault, computePipelineDefault_, "applyPostStitchDefault",
           "Error occurred when compiling ComputePipelineDefault %@")
ZV_BUILDER(generateComputePipelineAWB, computePipelineAWB_, "applyPostStitchAWB",
           "Error occurred when compiling ComputePipelineAWB %@")
ZV_BUILDER(generateStabilizationPipelineERS, stabilizationPipelineERS_, "applyStabilizationERS",
           "Error occurred when compiling StabilizationPipelineERS %@")
ZV_BUILDER(generateStabilizationPipeline, stabilizationPipeline_, "applyStabilization",
           "Error occurred when compiling StabilizationPipeline %@")
#undef ZV_BUILDER

namespace {
using Argument = ZVRenderKernel::Argument;
}  // namespace

// The full form with ERS: it takes the most inputs, seven textures and nine buffers. The five
// buffers in `ers` travel as one group, and the other ERS forms unpack them in the same order.
void ZVIQPostStitchKernel::encodeERS(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                     const TexturePtr& gtmLut, const TexturePtr& left, const TexturePtr& right,
                                     const TexturePtr& displayCurve, const TexturePtr& staticToneMapping,
                                     const TexturePtr& destination, const BufferPtr& awb, const BufferPtr& luma,
                                     const BufferPtr& blackpoint, const BufferPtr& weights, const ERSBuffers& ers) {
  // As in the other compute forms, this test precedes the build, so an empty destination leaves
  // the slot untouched.
  if (!hasTexels(destination)) return;
  if (!computePipelineERS_) generateComputePipelineERS();
  // Counting from 0, the four colour buffers take places 0 to 3, which puts the ERS group at 4 to
  // 8, and the destination is texture 6. Adding a buffer before the group would shift all five ERS
  // places, so the shader function must change with it.
  encodeCompute(commandBuffer, "PostStitchEncoderERS", computePipelineERS_,
                {input, gtmLut, left, right, displayCurve, staticToneMapping, destination},
                {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                 Argument::of(ers.stabilization), Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration),
                 Argument::of(ers.slaveCalibration), Argument::of(ers.ersQuaternions)},
                nullptr, destination->width(), destination->height());
}

// Needs no LUTs, white balance, luma, black point or weights: the display curve is the only
// texture besides input and destination.
void ZVIQPostStitchKernel::encodeERSDefault(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                            const TexturePtr& displayCurve, const TexturePtr& destination,
                                            const ERSBuffers& ers) {
  if (!hasTexels(destination)) return;
  if (!computePipelineERSDefault_) generateComputePipelineERSDefault();
  // With no colour buffers ahead of it, the ERS group starts at place 0 here, not at 4 as in the
  // full form, and the destination is texture 2.
  encodeCompute(commandBuffer, "PostStitchEncoderERSDefault", computePipelineERSDefault_,
                {input, displayCurve, destination},
                {Argument::of(ers.stabilization), Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration),
                 Argument::of(ers.slaveCalibration), Argument::of(ers.ersQuaternions)},
                nullptr, destination->width(), destination->height());
}

// Sits between the full and default forms: it keeps the two LUTs, their weights and the white
// balance, but takes no GTM LUT, static tone mapping, luma or black point.
void ZVIQPostStitchKernel::encodeERSAWB(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                        const TexturePtr& left, const TexturePtr& right,
                                        const TexturePtr& displayCurve, const TexturePtr& destination,
                                        const BufferPtr& awb, const BufferPtr& weights, const ERSBuffers& ers) {
  if (!hasTexels(destination)) return;
  if (!computePipelineERSAWB_) generateComputePipelineERSAWB();
  // Two colour buffers come first, so the ERS group runs from place 2 to 6, and the destination is
  // texture 4.
  encodeCompute(commandBuffer, "PostStitchEncoderERSAWB", computePipelineERSAWB_,
                {input, left, right, displayCurve, destination},
                {Argument::of(awb), Argument::of(weights), Argument::of(ers.stabilization),
                 Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration), Argument::of(ers.slaveCalibration),
                 Argument::of(ers.ersQuaternions)},
                nullptr, destination->width(), destination->height());
}

// The counterpart of encodeERS with the same textures and the same first four buffers. A single
// stabilization buffer stands where the ERS group would begin.
void ZVIQPostStitchKernel::encode(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                  const TexturePtr& gtmLut, const TexturePtr& left, const TexturePtr& right,
                                  const TexturePtr& displayCurve, const TexturePtr& staticToneMapping,
                                  const TexturePtr& destination, const BufferPtr& awb, const BufferPtr& luma,
                                  const BufferPtr& blackpoint, const BufferPtr& weights,
                                  const BufferPtr& stabilization) {
  if (!hasTexels(destination)) return;
  if (!computePipeline_) generateComputePipeline();
  // Stabilization is at place 4, as in encodeERS, so the first five buffers of both full forms
  // line up.
  encodeCompute(commandBuffer, "PostStitchEncoder", computePipeline_,
                {input, gtmLut, left, right, displayCurve, staticToneMapping, destination},
                {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                 Argument::of(stabilization)},
                nullptr, destination->width(), destination->height());
}

// Stabilization is the only buffer, at place 0, matching the start of the group in
// encodeERSDefault.
void ZVIQPostStitchKernel::encodeDefault(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                         const TexturePtr& displayCurve, const TexturePtr& destination,
                                         const BufferPtr& stabilization) {
  if (!hasTexels(destination)) return;
  if (!computePipelineDefault_) generateComputePipelineDefault();
  // The three forms without ERS share this label, whereas the ERS forms each carry their own.
  encodeCompute(commandBuffer, "PostStitchEncoder", computePipelineDefault_, {input, displayCurve, destination},
                {Argument::of(stabilization)}, nullptr, destination->width(), destination->height());
}

void ZVIQPostStitchKernel::encodeAWB(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                     const TexturePtr& left, const TexturePtr& right, const TexturePtr& displayCurve,
                                     const TexturePtr& destination, const BufferPtr& awb, const BufferPtr& weights,
                                     const BufferPtr& stabilization) {
  if (!hasTexels(destination)) return;
  if (!computePipelineAWB_) generateComputePipelineAWB();
  // The buffers are white balance, weights, then stabilization at place 2, the same start as in
  // encodeERSAWB.
  encodeCompute(commandBuffer, "PostStitchEncoder", computePipelineAWB_,
                {input, left, right, displayCurve, destination},
                {Argument::of(awb), Argument::of(weights), Argument::of(stabilization)}, nullptr,
                destination->width(), destination->height());
}

// Applies no curve or LUT: only the input and destination are bound, with the ERS group from place
// 0.
void ZVIQPostStitchKernel::encodeStabilizationERS(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                                  const TexturePtr& destination, const ERSBuffers& ers) {
  if (!hasTexels(destination)) return;
  if (!stabilizationPipelineERS_) generateStabilizationPipelineERS();
  encodeCompute(commandBuffer, "StabilizationEncoder", stabilizationPipelineERS_, {input, destination},
                {Argument::of(ers.stabilization), Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration),
                 Argument::of(ers.slaveCalibration), Argument::of(ers.ersQuaternions)},
                nullptr, destination->width(), destination->height());
}

// The smallest compute form, with two textures and one buffer. The destination still sizes the
// pass, so the output may differ in size from the input.
void ZVIQPostStitchKernel::encodeStabilization(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                               const TexturePtr& destination, const BufferPtr& stabilization) {
  if (!hasTexels(destination)) return;
  if (!stabilizationPipeline_) generateStabilizationPipeline();
  encodeCompute(commandBuffer, "StabilizationEncoder", stabilizationPipeline_, {input, destination},
                {Argument::of(stabilization)}, nullptr, destination->width(), destination->height());
}

// Can be const because no slot is filled: the caller brings a finished pipeline state. No
// destination is passed, since the pass descriptor holds the render targets, and so there is no
// size check either.
void ZVIQPostStitchKernel::encodeStabilizationERSCube(const CommandBufferPtr& commandBuffer,
                                                      const platform::gpu::RenderPassDescriptorPtr& pass,
                                                      const platform::gpu::RenderPipelineStatePtr& state,
                                                      const BufferPtr& vertexBuffer, const TexturePtr& input,
                                                      const ERSBuffers& ers) const {
  // The ERS buffers keep the order of encodeStabilizationERS, but the vertex buffer is handed over
  // separately and is not part of this list.
  encodeRender(commandBuffer, pass, "Stabilization ERS Cube Encoder", state, vertexBuffer, {input},
               {Argument::of(ers.stabilization), Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration),
                Argument::of(ers.slaveCalibration), Argument::of(ers.ersQuaternions)});
}

// Like the ERS cube form, this leaves the pipeline state, pass and vertex buffer to the caller;
// only the argument list differs, with one stabilization buffer in place of the five.
void ZVIQPostStitchKernel::encodeStabilizationCube(const CommandBufferPtr& commandBuffer,
                                                   const platform::gpu::RenderPassDescriptorPtr& pass,
                                                   const platform::gpu::RenderPipelineStatePtr& state,
                                                   const BufferPtr& vertexBuffer, const TexturePtr& input,
                                                   const BufferPtr& stabilization) const {
  encodeRender(commandBuffer, pass, "Stabilization Cube Encoder", state, vertexBuffer, {input},
               {Argument::of(stabilization)});
}
