/*
 * Encodes the passes that draw the blend mask into a cube pyramid, and learns through a shared
 * event when the GPU has got past them. The pyramid, the pipelines and the queue are made by the
 * first generation that needs them and kept for later calls, while the event and its listener are
 * new each time. Every check comes before the first encode, so a failed call adds nothing to the
 * command buffer. The finished flag is set from the listener's queue, not from the encoding
 * thread, and is atomic for that reason.
 */
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"

#include <string>

#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "platform/foundation/SystemLog.h"

std::shared_ptr<ZVSphericalMaskGenerator> ZVSphericalMaskGenerator::initWithTextureManager(
    std::shared_ptr<ZVTextureManager> textureManager, std::shared_ptr<ZVRendererKernels> kernels,
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
    bool useMultiband) {
  // Generation uses these objects without checking them again, so a missing one already stops
  // creation here.
  if (!textureManager || !kernels || !metalState || !textureState) return nullptr;
  // The constructor is private, which rules out make_shared. A shared_ptr must own the object, or
  // weak_from_this() would yield an empty pointer during generation.
  std::shared_ptr<ZVSphericalMaskGenerator> g(new ZVSphericalMaskGenerator);
  g->textureManager_ = std::move(textureManager);
  g->kernels_ = std::move(kernels);
  g->metalState_ = std::move(metalState);
  g->textureState_ = std::move(textureState);
  g->useMultiband_ = useMultiband;
  g->createMaskKernel_ = g->kernels_->createMaskKernel();
  return g;
}

ZVSphericalMaskGenerator::~ZVSphericalMaskGenerator() {
  // A generator that never made a mask has no pyramid to give back.
  if (maskPyramid_ && textureManager_) textureManager_->freeTexturePyramid(maskPyramid_);
  maskPyramid_.reset();
}

void ZVSphericalMaskGenerator::generateMaskPyramid() {
  // Cube faces are square, so the working width alone gives the edge length. The level count is
  // cut to a whole number: 4.5 would ask for 4 levels.
  maskPyramid_ = textureManager_->getCubeMapTexturePyramidWithUsage(
      ZVTexturePyramidUsageMaskPyramid, static_cast<uint64_t>(textureState_->textureSize().width),
      textureState_->mipMapScaleValue(), static_cast<int32_t>(textureState_->numberOfMipMapLevels()),
      platform::Value());
}

platform::gpu::RenderPipelineStatePtr ZVSphericalMaskGenerator::build(const char* label, const char* vertex,
                                                                      const char* fragment) {
  const auto& library = metalState_->defaultLibrary();
  platform::gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.vertexFunction = library ? library->newFunctionWithName(vertex) : nullptr;
  d.fragmentFunction = library ? library->newFunctionWithName(fragment) : nullptr;
  // One colour attachment per cube face, so that a single pass can draw all six. The format has to
  // match that of the mask textures.
  for (size_t i = 0; i < 6; ++i) d.colorAttachmentPixelFormats[i] = platform::gpu::PixelFormat::R8Unorm;
  d.vertexDescriptor = ZVRendererStateManager::vertexDescriptor();
  platform::ErrorPtr error;
  // A failure is only logged here. The null state makes the calling create method return false,
  // and since the member stays null, the next generation tries to build it again.
  auto state = metalState_->device()->newRenderPipelineState(d, &error);
  if (!state)
    platform::SystemLog::write("OmniraKit", "ZVSphericalMaskGenerator", platform::LogType::Error,
                               "Failed to created pipeline state, error " +
                                   (error ? platform::describeError(error) : std::string("(none)")));
  return state;
}

bool ZVSphericalMaskGenerator::createMaskCreationCubePipelineState() {
  maskCreationPipeline_ = build("MaskCreationCubePipeline", "vertexPassthrough", "fragmentShaderCreateMaskCube");
  return maskCreationPipeline_ != nullptr;
}

bool ZVSphericalMaskGenerator::createMaskGaussianPipelineState() {
  maskGaussianPipeline_ = build("MaskGaussianCubePipeline", "vertexTransformCubeFace", "fragmentShaderGaussian3x3Cube");
  return maskGaussianPipeline_ != nullptr;
}

bool ZVSphericalMaskGenerator::fail(int64_t code, platform::ErrorPtr* error) {
  // Clears the flag even if an earlier mask was finished, so a failed generation does not leave it
  // reading as generated.
  maskGenerated_.store(false);
  if (error)
    *error = ZVRendererUtilities::errorWithDescription(kZVSphericalMaskGeneratorErrorDomain, code, "Mask not generated.");
  return false;
}

bool ZVSphericalMaskGenerator::generateMaskOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                           platform::ErrorPtr* error) {
  if (!maskPyramid_) generateMaskPyramid();
  // Without its levels there is nothing to draw into; blending with an undrawn mask is no stitch.
  if (!maskPyramid_ || maskPyramid_->textureArray().empty())
    return fail(kZVSphericalMaskGeneratorNoCreationPipeline, error);
  if (!maskCreationPipeline_ && !createMaskCreationCubePipelineState())
    return fail(kZVSphericalMaskGeneratorNoCreationPipeline, error);
  // Only multiband mode draws the blurred levels, so a mask-only generator works without this
  // pipeline.
  if (useMultiband_ && !maskGaussianPipeline_ && !createMaskGaussianPipelineState())
    return fail(kZVSphericalMaskGeneratorNoGaussianPipeline, error);
  if (!maskDispatchQueue_) maskDispatchQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.maskQueue");

  // With a new event on each call, the value 1 can only come from this call's signal.
  coordinationEvent_ = metalState_->device()->newSharedEvent();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(maskDispatchQueue_);
  // The listener holds the generator weakly: a pending notification does not keep it alive, and
  // one that arrives after its end does nothing.
  std::weak_ptr<ZVSphericalMaskGenerator> weak = weak_from_this();
  coordinationEvent_->notifyListener(sharedEventListener_, 1, [weak](platform::gpu::SharedEvent&, uint64_t) {
    if (auto self = weak.lock()) self->maskGenerated_.store(true);
  });

  const auto& levels = maskPyramid_->textureArray();
  // Level 0 has to be encoded first, because the blur of level 1 reads it.
  createMaskKernel_->encodeToCommandBuffer(commandBuffer,
                                           ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(levels[0]),
                                           maskCreationPipeline_, metalState_->vertexBufferFlip());
  if (useMultiband_) {
    const auto gaussian = kernels_->gaussianBlurKernel();
    // Each level reads the one before it, so the order must stay ascending. The level count is
    // compared as floating point: 4.5 would still admit i = 4, and the size test stops the loop
    // before a level the pyramid does not have.
    for (size_t i = 1; static_cast<float>(i) < textureState_->numberOfMipMapLevels() && i < levels.size(); ++i)
      gaussian->gaussianCubeEncodeToCommandBuffer(
          commandBuffer, ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(levels[i]),
          maskGaussianPipeline_, metalState_->vertexBufferStandard(), levels[i - 1]);
  }
  // Encoded after the last pass so that the event reaches 1 only once the mask is drawn. Returning
  // true means the work is encoded; the flag turns true only after the caller commits the buffer
  // and the GPU gets this far.
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
  return true;
}
