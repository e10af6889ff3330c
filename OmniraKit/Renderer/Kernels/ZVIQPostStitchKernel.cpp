#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"

void ZVIQPostStitchKernel::encodeToCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
    const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const platform::gpu::BufferPtr& vertexBuffer,
    const platform::gpu::TexturePtr& inputCubeTexture, const platform::gpu::BufferPtr& stabilizationBuffer,
    const platform::gpu::BufferPtr& ersUniformsBuffer, const platform::gpu::BufferPtr& masterCalibrationDataBuffer,
    const platform::gpu::BufferPtr& slaveCalibrationDataBuffer, const platform::gpu::BufferPtr& ersQuaternionsBuffer) {
  encodeRender(commandBuffer, passDescriptor, "Stabilization ERS Cube Encoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture},
               {Argument::of(stabilizationBuffer), Argument::of(ersUniformsBuffer),
                Argument::of(masterCalibrationDataBuffer), Argument::of(slaveCalibrationDataBuffer),
                Argument::of(ersQuaternionsBuffer)});
}

void ZVIQPostStitchKernel::encodeToCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
    const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const platform::gpu::BufferPtr& vertexBuffer,
    const platform::gpu::TexturePtr& inputCubeTexture, const platform::gpu::BufferPtr& stabilizationBuffer) {
  encodeRender(commandBuffer, passDescriptor, "Stabilization Cube Encoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture}, {Argument::of(stabilizationBuffer)});
}
