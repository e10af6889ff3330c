/*
 * Finds where the two lenses' images should meet and draws a displacement map from that seam. Each
 * lens's image is reprojected into a band, blurred down a pyramid and differentiated, and both
 * results make one cost map. The GPU then waits while a block on the warp queue searches the
 * copied costs for a circular path and writes the uniforms that the displacement pass reads. A
 * stored path can take the place of this analysis, and when a warp file is being generated the
 * path goes to the serializer instead. Textures, kernels and calibration are kept between frames;
 * free() lets go of the textures only.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepWarp.h"

#include <cstring>

#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Seams/ZVSeamSearch.h"
#include "platform/gpu/BlitCommandEncoder.h"

namespace {

constexpr uint64_t kBandWidth = 2048;
constexpr uint64_t kOverlapBandsWidth = 1024;
constexpr float kBandAspectRatio = 1.0f / 14.0f;
// Sets the row stride of the cost map's copy, so it has to agree with the map's pixel format and
// with how ZVSeamSearch reads the bytes: a map 100 texels wide would take 800 bytes a row.
constexpr int kTexelBytes = 8;

// Builds the kernel on first use and keeps it in the caller's slot. A filled slot is returned even
// without a state manager; an empty one stays null until the manager has its kernels, so callers
// test the result.
template <class Kernel>
std::shared_ptr<Kernel> kernelOf(std::shared_ptr<Kernel>& slot, const std::shared_ptr<ZVRendererStateManager>& sm) {
  if (!slot && sm && sm->kernels())
    slot = std::make_shared<Kernel>(sm->kernels()->device(), sm->kernels()->library(),
                                    sm->kernels()->dispatchThreadsSupport());
  return slot;
}

// Passes a null texture through, so a failed allocation can be wrapped without a test.
ZVTexturePtr labelled(ZVTexturePtr texture, const char* label) {
  if (texture && texture->texture()) texture->texture()->setLabel(label);
  return texture;
}

platform::gpu::TexturePtr gpuTexture(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

}  // namespace

// The queue is serial, so the seam blocks of successive frames run one after another.
ZVRendererStepWarp::ZVRendererStepWarp(std::weak_ptr<ZVRendererStateManager> stateManager)
    : stateManager_(std::move(stateManager)),
      warpQueue_(platform::DispatchQueue::createSerial("com.zelvo.omnirakit.warpQueue")) {}

// The step has to be owned by a shared_ptr: computeOrGenerate takes weak_from_this() for its
// listener, and without an owner that pointer would be empty and no seam would be processed.
std::shared_ptr<ZVRendererStepWarp> ZVRendererStepWarp::initWithStateManager(
    const std::shared_ptr<ZVRendererStateManager>& stateManager) {
  return std::shared_ptr<ZVRendererStepWarp>(new ZVRendererStepWarp(stateManager));
}

bool ZVRendererStepWarp::generatingWarpFile() const {
  auto stateManager = stateManager_.lock();
  return stateManager && stateManager->destination() &&
         stateManager->destination()->type() == ZVRendererDestinationTypeWarpFile;
}

ZVTexturePtr ZVRendererStepWarp::startWithTextureYFront(const ZVTexturePtr& textureYFront,
                                                        const ZVTexturePtr& textureCbCrFront,
                                                        const ZVTexturePtr& textureYBack,
                                                        const ZVTexturePtr& textureCbCrBack,
                                                        std::shared_ptr<ZVWarpSerializer> warpSerializer,
                                                        const platform::gpu::CommandBufferPtr& commandBuffer) {
  // Stored before encoding because the listener reads it later, on the warp queue.
  warpSerializer_ = std::move(warpSerializer);
  return computeOrGenerate(commandBuffer,
                           {LensInput{textureYFront, textureCbCrFront}, LensInput{textureYBack, textureCbCrBack}});
}

ZVTexturePtr ZVRendererStepWarp::startWithTextureRGBFront(const ZVTexturePtr& textureRGBFront,
                                                          const ZVTexturePtr& textureRGBBack,
                                                          std::shared_ptr<ZVWarpSerializer> warpSerializer,
                                                          const platform::gpu::CommandBufferPtr& commandBuffer) {
  warpSerializer_ = std::move(warpSerializer);
  // The null second texture is what selects the RGB reprojection in computeOrGenerate.
  return computeOrGenerate(commandBuffer, {LensInput{textureRGBFront, nullptr}, LensInput{textureRGBBack, nullptr}});
}

// Encodes the whole analysis and returns the displacement texture, whose contents are ready only
// once the GPU has run the commands. Null means either that something needed is missing or that a
// warp file is being generated.
ZVTexturePtr ZVRendererStepWarp::computeOrGenerate(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                   const std::array<LensInput, 2>& lenses) {
  auto stateManager = stateManager_.lock();
  if (stateManager) readRendererCalibration(*stateManager);
  // Without a calibration the lenses' offset is unknown: there is no parallax to correct by.
  if (!stateManager || !commandBuffer || calibration_.version == 0 || !stateManager->textureManager()) return nullptr;
  const auto& textures = stateManager->textureManager();

  if (!bandFront_ || !bandBack_) {
    bandFront_ = textures->getWarpOverlayPyramidWithWidth(kBandWidth, kOverlapBandsWidth, kBandAspectRatio);
    bandBack_ = textures->getWarpOverlayPyramidWithWidth(kBandWidth, kOverlapBandsWidth, kBandAspectRatio);
  }
  // Guards front[0] and front.back() below, which need at least one level.
  if (!bandFront_ || !bandBack_ || bandFront_->textureArray().empty() || bandBack_->textureArray().empty())
    return nullptr;
  const auto& front = bandFront_->textureArray();
  const auto& back = bandBack_->textureArray();

  auto band = kernelOf(bandKernel_, stateManager);
  auto derivative = kernelOf(derivativeKernel_, stateManager);
  auto cost = kernelOf(costMapKernel_, stateManager);
  auto blur = stateManager->kernels() ? stateManager->kernels()->gaussianBlurKernel() : nullptr;
  // Nothing has been encoded up to here, so a missing kernel leaves the command buffer untouched.
  if (!band || !derivative || !cost || !blur) return nullptr;

  const platform::gpu::BufferPtr* calibrations[] = {&calibration_.frontCalibrationDataBuffer,
                                                    &calibration_.backCalibrationDataBuffer};
  const platform::gpu::TexturePtr* levels[] = {&front[0], &back[0]};
  for (size_t lens = 0; lens < 2; ++lens) {
    const LensInput& in = lenses[lens];
    if (in.second)  // Y and CbCr planes
      band->encodeToCommandBuffer(commandBuffer, gpuTexture(in.first), gpuTexture(in.second), *levels[lens],
                                  colorConversion_, *calibrations[lens]);
    else
      band->encodeToCommandBuffer(commandBuffer, gpuTexture(in.first), *levels[lens], *calibrations[lens]);
  }
  // Each level is made from the one before it, so the order matters: with four levels the passes
  // are 0 to 1, 1 to 2 and 2 to 3. With a single level the loop does nothing and the derivative
  // reads the band itself.
  for (size_t i = 1; i < front.size() && i < back.size(); ++i) {
    blur->encode5x5BlurCommandBuffer(commandBuffer, front[i - 1], front[i], false);
    blur->encode5x5BlurCommandBuffer(commandBuffer, back[i - 1], back[i], false);
  }

  // Both outputs take the size of the front pyramid's last level, the one the derivative passes
  // read.
  if (!derivativeFront_ || !derivativeBack_) {
    const uint64_t w = front.back()->width(), h = front.back()->height();
    derivativeFront_ =
        labelled(textures->getTextureWithUsage(ZVTextureUsageDerivativeOutput, w, h), "frontDerivativeOutput");
    derivativeBack_ =
        labelled(textures->getTextureWithUsage(ZVTextureUsageDerivativeOutput, w, h), "backDerivativeOutput");
  }
  derivative->encodeToCommandBuffer(commandBuffer, front.back(), gpuTexture(derivativeFront_));
  derivative->encodeToCommandBuffer(commandBuffer, back.back(), gpuTexture(derivativeBack_));

  if (!costMap_)
    costMap_ = labelled(textures->getTextureWithUsage(ZVTextureUsageCostMap, kCostMapWidth, kCostMapHeight),
                        "costMapOutputTexture");
  if (!costMap_ || !costMap_->texture()) return nullptr;
  cost->encodeToCommandBuffer(commandBuffer, gpuTexture(derivativeFront_), gpuTexture(derivativeBack_),
                              costMap_->texture(), calibration_.backCalibrationDataBuffer);

  // Hand the cost map to the CPU and wait for its seam.
  const auto map = costMap_->texture();
  const int width = static_cast<int>(map->width()), height = static_cast<int>(map->height());
  const size_t bytesPerRow = static_cast<size_t>(width) * kTexelBytes;
  // A new buffer for each call: the block below captures it, so it outlives a later call that
  // replaces depthImage_.
  depthImage_ = stateManager->metalState()->device()->newBuffer(bytesPerRow * static_cast<size_t>(height));
  // Leaving here is possible because the wait is not yet encoded; after it, only the listener can
  // let the GPU go on.
  if (!depthImage_) return nullptr;
  // A new event lets each call use the values 1 and 2 again; one kept from the last call would
  // already stand at 2.
  coordinationEvent_ = platform::gpu::SharedEvent::create();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(warpQueue_);
  std::weak_ptr<ZVRendererStepWarp> weakSelf = weak_from_this();
  coordinationEvent_->notifyListener(
      sharedEventListener_, 1,
      [weakSelf, buffer = depthImage_, width, height](platform::gpu::SharedEvent& event, uint64_t) {
        // The weak pointer lets the step be released while the frame is in flight.
        if (auto self = weakSelf.lock()) self->processDepthImageBuffer(buffer, width, height);
        // Signalled even when the step is gone or no seam was found, since otherwise the command
        // buffer would stay held at its wait.
        event.setSignaledValue(2);
      });
  auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTextureToBuffer(map, 0, 0, {0, 0, 0}, {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1},
                                depthImage_, 0, bytesPerRow, bytesPerRow * static_cast<size_t>(height));
  blit->endEncoding();
  // The signal follows the copy so that the CPU reads finished costs, and the wait precedes the
  // displacement pass so that the pass reads this frame's uniforms.
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, 2);

  if (generatingWarpFile()) return nullptr;
  // Encoded before the seam is known: the pass only refers to the uniforms buffer, which the
  // listener fills while the GPU waits.
  generateDisplacementMapOutputTextureOnCommandBuffer(commandBuffer);
  return displacement_;
}

// Runs on the warp queue between the values 1 and 2. With no buffer or no costs it returns early
// and the uniforms stay as they were.
void ZVRendererStepWarp::processDepthImageBuffer(const platform::gpu::BufferPtr& buffer, int width, int height) {
  if (!buffer) return;
  const auto costs = ZVSeamSearch::costsFromCostMapTexels(
      {static_cast<const uint8_t*>(buffer->contents()), buffer->length()}, width, height);
  if (costs.empty()) return;
  const auto seam = ZVSeamSearch::computeShortestCircularPath(costs, width, height, ZVSeamSearch::kMaxDy);
  if (generatingWarpFile()) {
    // A serializer in read mode is not added to.
    if (warpSerializer_ && !warpSerializer_->readMode()) warpSerializer_->addShortestPathArray(seam);
    return;
  }
  processShortestPath(seam);
}

// Version 0 marks a calibration not yet taken. Once a nonzero version is held, later calls keep
// it, and free() does not clear it. Until the lens buffers exist each start tries again.
void ZVRendererStepWarp::readRendererCalibration(ZVRendererStateManager& stateManager) {
  if (calibration_.version == 0)
    if (const auto lenses = stateManager.fisheyeCalibration(); lenses && lenses->hasLensBuffers())
      calibration_ = {lenses->frontCalibrationDataBuffer(), lenses->backCalibrationDataBuffer(),
                      {lenses->m_Xshift(), lenses->m_Yshift(), lenses->m_Zshift()}, lenses->version()};
  if (!colorConversion_) colorConversion_ = stateManager.yuvToRgbColorConversionBuffer();
}

// Called both while encoding and from the listener; whichever comes first makes the buffer, and it
// is then reused for every frame.
bool ZVRendererStepWarp::createUniformsBuffer() {
  if (uniforms_) return true;
  auto stateManager = stateManager_.lock();
  if (!stateManager || !stateManager->metalState() || !stateManager->metalState()->device()) return false;
  uniforms_ = stateManager->metalState()->device()->newBuffer(kUniformsLength);
  if (uniforms_) uniforms_->setLabel("workingWarpDisplacementUniformsBuffer");
  return uniforms_ != nullptr;
}

// Turns the seam's rows and the lens offset into uniforms, written straight into the buffer's
// memory. Whoever calls it must do so before the GPU reaches the displacement pass.
void ZVRendererStepWarp::processShortestPath(const std::vector<int32_t>& seam) {
  if (!createUniformsBuffer() || uniforms_->length() < kUniformsLength) return;
  auto* uniforms = static_cast<ZVWarpDisplacement::Uniforms*>(uniforms_->contents());
  ZVWarpDisplacement::processShortestPath(seam, calibration_.shift, *uniforms);
}

void ZVRendererStepWarp::generateDisplacementMapOutputTextureOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer) {
  auto stateManager = stateManager_.lock();
  if (!stateManager || !stateManager->textureManager()) return;
  // One texture serves all frames until free(), so the next frame draws over the map returned for
  // this one.
  if (!displacement_)
    displacement_ = stateManager->textureManager()->getTextureWithUsage(ZVTextureUsageWarpDisplacementMap,
                                                                        kCostMapWidth, kDisplacementHeight);
  if (!createUniformsBuffer()) return;
  if (auto cost = kernelOf(costMapKernel_, stateManager))
    cost->encodeToCommandBuffer(commandBuffer, gpuTexture(displacement_), uniforms_);
}

// Needs no event: the rows are read and the uniforms written here on the CPU, while the commands
// are still being encoded. Without a serializer the neutral rows are used as well.
ZVTexturePtr ZVRendererStepWarp::startWithSerializer(const std::shared_ptr<ZVWarpSerializer>& serializer,
                                                     int frameIndex,
                                                     const platform::gpu::CommandBufferPtr& commandBuffer) {
  if (auto stateManager = stateManager_.lock()) readRendererCalibration(*stateManager);
  // A file with no frame leaves the rows as they are: start from the neutral seam.
  std::vector<int32_t> rows(ZVWarpSerializer::kPathLength, ZVWarpDisplacement::kNeutralSeamRow);
  if (serializer) serializer->fillIntArray(rows, frameIndex);
  processShortestPath(rows);
  generateDisplacementMapOutputTextureOnCommandBuffer(commandBuffer);
  return displacement_;
}

// The members are cleared even when the state manager is gone, in which case nothing is handed
// back to the texture manager. The next start takes new textures.
void ZVRendererStepWarp::free() {
  auto stateManager = stateManager_.lock();
  const auto textures = stateManager ? stateManager->textureManager() : nullptr;
  for (ZVTexturePyramidPtr* pyramid : {&bandFront_, &bandBack_}) {
    if (*pyramid && textures) textures->freeTexturePyramid(*pyramid);
    *pyramid = nullptr;
  }
  for (ZVTexturePtr* texture : {&derivativeFront_, &derivativeBack_, &costMap_, &displacement_}) {
    // A texture whose shouldFree() is false is only let go of here, not given back.
    if (*texture && (*texture)->shouldFree() && textures) textures->freeTexture(*texture);
    *texture = nullptr;
  }
}
