/*
 * Turns a kernel wrapper's argument lists into encoder calls. A wrapper gets its compute pipeline
 * from pipeline() and hands it to encodeCompute(), which leaves the choice of grid to
 * ZVRenderKernelUtilities; encodeRender() takes a render pipeline the caller has built. Each pass
 * opens and ends its own encoder, since a command buffer can have only one open at a time.
 * Committing the command buffer is left to the caller.
 */
#include "OmniraKit/Renderer/ZVRenderKernel.h"

#include <string>

#include "OmniraKit/Renderer/ZVRenderKernelUtilities.h"
#include "platform/foundation/SystemLog.h"
#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/RenderCommandEncoder.h"

// Returns a reference to the caller's own slot, so the result can be empty and lives only as long
// as that slot.
const platform::gpu::ComputePipelineStatePtr& ZVRenderKernel::pipeline(platform::gpu::ComputePipelineStatePtr& slot,
                                                                       std::string_view functionName,
                                                                       std::string_view failureFormat) const {
  if (slot) return slot;
  platform::ErrorPtr error;
  platform::gpu::FunctionPtr function = library_ ? library_->newFunctionWithName(functionName) : nullptr;
  if (device_ && function) slot = device_->newComputePipelineState(function, &error);
  if (!slot) {
    std::string line(failureFormat);
    const std::string reason = error ? platform::describeError(error)
                                     : "no function \"" + std::string(functionName) + "\" in the shader library";
    // Only the first "%@" is replaced; a format without one gets the reason appended after a
    // space.
    if (const size_t at = line.find("%@"); at != std::string::npos)
      line.replace(at, 2, reason);
    else
      line += " " + reason;
    platform::SystemLog::write("OmniraKit", "ZVRenderKernel", platform::LogType::Error, line);
  }
  return slot;
}

void ZVRenderKernel::encodeCompute(const platform::gpu::CommandBufferPtr& commandBuffer, std::string_view label,
                                   const platform::gpu::ComputePipelineStatePtr& pipeline,
                                   std::initializer_list<platform::gpu::TexturePtr> textures,
                                   std::initializer_list<Argument> buffers,
                                   const std::vector<platform::gpu::FencePtr>* fences, uint64_t width, uint64_t height,
                                   uint64_t cubeFaceSize) const {
  if (!commandBuffer) return;
  // A cube pass is sized by its face alone, so width and height count only when the face size is
  // zero. Returning before an encoder exists also means the fences are neither waited on nor
  // updated.
  if (cubeFaceSize == 0 && (width == 0 || height == 0)) return;
  auto encoder = commandBuffer->computeCommandEncoder();
  encoder->setLabel(std::string(label));
  // The waits come before the dispatch and the updates after it, so this pass sees earlier writes
  // and later passes that wait on the same fences see its own.
  if (fences)
    for (const auto& fence : *fences) encoder->waitForFence(fence);
  encoder->setComputePipelineState(pipeline);
  size_t index = 0;
  for (const auto& texture : textures) encoder->setTexture(texture, index++);
  // Textures and buffers have separate index tables, so counting starts again at 0.
  index = 0;
  for (const Argument& a : buffers) {
    if (a.buffer)
      encoder->setBuffer(a.buffer, 0, index);
    else
      encoder->setBytes(a.bytes.data(), a.bytes.size(), index);
    ++index;
  }
  // Without a pipeline the encoder's dispatch fails the command buffer rather than running nothing.
  const platform::gpu::ComputePipelineState limits(nullptr);
  const platform::gpu::ComputePipelineState& sizing = pipeline ? *pipeline : limits;
  if (cubeFaceSize != 0)
    ZVRenderKernelUtilities::dispatchCommandEncoder(*encoder, sizing, cubeFaceSize, dispatchThreadsSupport_);
  else
    ZVRenderKernelUtilities::dispatchCommandEncoder(*encoder, sizing, width, height, dispatchThreadsSupport_);
  // A null `fences` skips both the waits and the updates.
  if (fences)
    for (const auto& fence : *fences) encoder->updateFence(fence);
  encoder->endEncoding();
}

void ZVRenderKernel::encodeRender(const platform::gpu::CommandBufferPtr& commandBuffer,
                                  const platform::gpu::RenderPassDescriptorPtr& passDescriptor, std::string_view label,
                                  const platform::gpu::RenderPipelineStatePtr& pipeline,
                                  const platform::gpu::BufferPtr& vertexBuffer,
                                  std::initializer_list<platform::gpu::TexturePtr> textures,
                                  std::initializer_list<Argument> buffers) const {
  if (!commandBuffer || !passDescriptor) return;
  auto encoder = commandBuffer->renderCommandEncoder(passDescriptor.get());
  encoder->setLabel(std::string(label));
  encoder->setRenderPipelineState(pipeline);
  encoder->setVertexBuffer(vertexBuffer, 0, 0);
  size_t index = 0;
  for (const auto& texture : textures) encoder->setFragmentTexture(texture, index++);
  index = 0;
  // An argument with neither buffer nor bytes binds nothing but still uses up its index: with the
  // second of three empty, the others land at 0 and 2, where the shader expects them.
  for (const Argument& a : buffers) {
    if (a.buffer)
      encoder->setFragmentBuffer(a.buffer, 0, index);
    else if (!a.bytes.empty())
      encoder->setFragmentBytes(a.bytes.data(), a.bytes.size(), index);
    ++index;
  }
  // Four strip vertices make two triangles, which together cover the quad.
  encoder->drawPrimitives(platform::gpu::PrimitiveType::TriangleStrip, 0, 4);
  encoder->endEncoding();
}
