#pragma once
// What a renderer's steps share, as they reach it: the kernel set, the GPU state, the texture
// pool, the input bundle, the destination, the nadir fix buffer and the render pipeline states of
// the steps' full-screen passes, each built on first request from its function pair and kept (a
// failed build prints one line and is tried again on the next request). Getters may be called
// from any thread that encodes passes; a first build from two threads still makes one state.

#include <array>
#include <memory>
#include <mutex>

#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/RenderPipelineDescriptor.h"

class ZVRendererStateManager : public std::enable_shared_from_this<ZVRendererStateManager> {
 public:
  // The kernel set is made from the GPU state's device and library.
  static std::shared_ptr<ZVRendererStateManager> create(std::shared_ptr<ZVRendererMetalState> metalState,
                                                        std::shared_ptr<ZVTextureManager> textureManager,
                                                        std::shared_ptr<ZVRendererInputBundle> inputBundle,
                                                        std::shared_ptr<ZVRendererDestination> destination);

  const std::shared_ptr<ZVRendererKernels>& kernels() const { return kernels_; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<ZVTextureManager>& textureManager() const { return textureManager_; }
  const std::shared_ptr<ZVRendererInputBundle>& inputBundle() const { return inputBundle_; }
  const std::shared_ptr<ZVRendererDestination>& destination() const { return destination_; }
  const platform::gpu::BufferPtr& nadirFixBuffer() const { return nadirFixBuffer_; }
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer) { nadirFixBuffer_ = std::move(buffer); }

  // The vertex layout every full-screen pass shares: position and texture coordinate, two floats
  // each, 16 bytes a vertex, as the GPU state's quads hold them.
  static platform::gpu::VertexDescriptor vertexDescriptor();

  platform::gpu::RenderPipelineStatePtr erpYCbCrToCubePipelineState();
  platform::gpu::RenderPipelineStatePtr normalYCbCrToRGBPipelineState();
  platform::gpu::RenderPipelineStatePtr sharpenRGB2LumaPipelineState();
  platform::gpu::RenderPipelineStatePtr sharpenEdgePipelineState();
  platform::gpu::RenderPipelineStatePtr sharpenDilatePipelineState();
  platform::gpu::RenderPipelineStatePtr sharpenCombinePipelineState();
  platform::gpu::RenderPipelineStatePtr eacOverlapYCbCrToCubePipelineState();
  platform::gpu::RenderPipelineStatePtr eacOverlapRgbToCubePipelineState();

  // A handle on a new wrapper that takes over the given pooled texture (which is left empty), and
  // gives it back to the pool when the handle goes; none for none.
  std::shared_ptr<ZVRenderTexture> prepareRenderTextureForInputTexture(const ZVTexturePtr& texture);

 private:
  enum Pipeline : size_t {
    kErpYCbCrToCube,
    kNormalYCbCrToRGB,
    kSharpenRGB2Luma,
    kSharpenEdge,
    kSharpenDilate,
    kSharpenCombine,
    kEacOverlapYCbCrToCube,
    kEacOverlapRgbToCube,
    kPipelineCount
  };
  ZVRendererStateManager() = default;
  platform::gpu::RenderPipelineStatePtr pipelineState(Pipeline which);

  std::shared_ptr<ZVRendererKernels> kernels_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  std::shared_ptr<ZVRendererInputBundle> inputBundle_;
  std::shared_ptr<ZVRendererDestination> destination_;
  platform::gpu::BufferPtr nadirFixBuffer_;
  std::mutex pipelineMutex_;
  std::array<platform::gpu::RenderPipelineStatePtr, kPipelineCount> pipelines_;
};
