#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"

void ZVIQPostStitchKernel::encodeStabilizationERSCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                      const platform::gpu::RenderPassDescriptorPtr& pass,
                                                      const platform::gpu::RenderPipelineStatePtr& state,
                                                      const BufferPtr& vertexBuffer, const TexturePtr& input,
                                                      const ERSBuffers& ers) const {
  encodeRender(commandBuffer, pass, "Stabilization ERS Cube Encoder", state, vertexBuffer, {input},
               {Argument::of(ers.stabilization), Argument::of(ers.ersUniforms), Argument::of(ers.masterCalibration),
                Argument::of(ers.slaveCalibration), Argument::of(ers.ersQuaternions)});
}

void ZVIQPostStitchKernel::encodeStabilizationCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                   const platform::gpu::RenderPassDescriptorPtr& pass,
                                                   const platform::gpu::RenderPipelineStatePtr& state,
                                                   const BufferPtr& vertexBuffer, const TexturePtr& input,
                                                   const BufferPtr& stabilization) const {
  encodeRender(commandBuffer, pass, "Stabilization Cube Encoder", state, vertexBuffer, {input},
               {Argument::of(stabilization)});
}
