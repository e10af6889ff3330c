#include "OmniraKit/Renderer/ZVRendererStateManager.h"

#include <string>

#include "platform/foundation/SystemLog.h"

namespace {

using platform::gpu::PixelFormat;

struct PipelineRow {
  const char* label;
  const char* vertexFunction;
  const char* fragmentFunction;
  PixelFormat format;
  size_t attachments;  // 6 for a cube target, one per face
};

// In the order of the state manager's Pipeline enum.
constexpr PipelineRow kPipelineRows[] = {
    {"erpYCbCrToCubePipeline", "vertexTransformCubeFace", "fragmentShaderErp_yuv_to_rgba_cube", PixelFormat::RGBA8Unorm,
     6},
    {"normalYCbCrToRGBPipeline", "vertexPassthrough", "fragmentShader_yuv_to_rgba_normal", PixelFormat::RGBA8Unorm, 1},
    {"sharpenRGB2LumaPipeline", "vertexTransformCubeFace", "fragmentShaderRgb2LumaCube", PixelFormat::RG16Float, 6},
    {"sharpenEdgePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenEdgeCube", PixelFormat::RG16Float, 6},
    {"sharpenDilatePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenDilateCube", PixelFormat::RG16Float, 6},
    {"sharpenCombinePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenWithLumaDilatedEdgeCube",
     PixelFormat::RGBA8Unorm, 6},
    {"eacOverlapYCbCrToCubePipeline", "vertexPassthrough", "fragmentCubeDualTrackOverlapEACYCbCr",
     PixelFormat::RGBA8Unorm, 6},
    {"eacOverlapRgbToCubePipeline", "vertexPassthrough", "fragmentCubeDualTrackOverlapEACRgb", PixelFormat::RGBA8Unorm,
     6},
};

}  // namespace

std::shared_ptr<ZVRendererStateManager> ZVRendererStateManager::create(
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVTextureManager> textureManager,
    std::shared_ptr<ZVRendererInputBundle> inputBundle, std::shared_ptr<ZVRendererDestination> destination) {
  std::shared_ptr<ZVRendererStateManager> manager(new ZVRendererStateManager());
  if (metalState) manager->kernels_ = ZVRendererKernels::initWithMetalDevice(metalState->device(), metalState->defaultLibrary());
  manager->metalState_ = std::move(metalState);
  manager->textureManager_ = std::move(textureManager);
  manager->inputBundle_ = inputBundle ? std::move(inputBundle) : std::make_shared<ZVRendererInputBundle>();
  manager->destination_ = destination ? std::move(destination) : std::make_shared<ZVRendererDestination>();
  return manager;
}

platform::gpu::VertexDescriptor ZVRendererStateManager::vertexDescriptor() {
  platform::gpu::VertexDescriptor d;
  d.attributes[0] = {platform::gpu::VertexFormat::Float2, 0, 0};
  d.attributes[1] = {platform::gpu::VertexFormat::Float2, 8, 0};
  d.stride = 16;
  return d;
}

platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::pipelineState(Pipeline which) {
  std::lock_guard lock(pipelineMutex_);
  platform::gpu::RenderPipelineStatePtr& slot = pipelines_[which];
  if (slot || !metalState_ || !metalState_->device()) return slot;
  const PipelineRow& row = kPipelineRows[which];
  platform::gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = row.label;
  if (const platform::gpu::LibraryPtr& library = metalState_->defaultLibrary()) {
    descriptor.vertexFunction = library->newFunctionWithName(row.vertexFunction);
    descriptor.fragmentFunction = library->newFunctionWithName(row.fragmentFunction);
  }
  for (size_t i = 0; i < row.attachments; ++i) descriptor.colorAttachmentPixelFormats[i] = row.format;
  descriptor.vertexDescriptor = vertexDescriptor();
  platform::ErrorPtr error;
  slot = metalState_->device()->newRenderPipelineState(descriptor, &error);
  if (!slot) {
    platform::SystemLog::write("OmniraKit", "ZVRendererStateManager", platform::LogType::Error,
                               "Failed to created pipeline state, error " + platform::describeError(error));
  }
  return slot;
}

platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::erpYCbCrToCubePipelineState() {
  return pipelineState(kErpYCbCrToCube);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::normalYCbCrToRGBPipelineState() {
  return pipelineState(kNormalYCbCrToRGB);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::sharpenRGB2LumaPipelineState() {
  return pipelineState(kSharpenRGB2Luma);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::sharpenEdgePipelineState() {
  return pipelineState(kSharpenEdge);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::sharpenDilatePipelineState() {
  return pipelineState(kSharpenDilate);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::sharpenCombinePipelineState() {
  return pipelineState(kSharpenCombine);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::eacOverlapYCbCrToCubePipelineState() {
  return pipelineState(kEacOverlapYCbCrToCube);
}
platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::eacOverlapRgbToCubePipelineState() {
  return pipelineState(kEacOverlapRgbToCube);
}

std::shared_ptr<ZVRenderTexture> ZVRendererStateManager::prepareRenderTextureForInputTexture(
    const ZVTexturePtr& texture) {
  if (!texture) return nullptr;
  return ZVRenderTexture::initWithTexture(ZVTexture::initWithTransferFromTexture(texture), textureManager_);
}
