#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepSingle.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error)
    *error = ZVRendererUtilities::errorWithDescription(kZVRendererInputPrepGenerateErrorDomain, code, description);
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

constexpr int64_t kFlatProjection = 9;
constexpr int64_t kEACProjection = 6;

}  // namespace

std::shared_ptr<ZVRendererInputPrepGenerate> ZVRendererInputPrepGenerate::initWithStateManager(
    std::weak_ptr<ZVRendererStateManager> manager) {
  return std::shared_ptr<ZVRendererInputPrepGenerate>(new ZVRendererInputPrepGenerate(std::move(manager)));
}

ZVRendererInputPrepGenerate::~ZVRendererInputPrepGenerate() = default;

void ZVRendererInputPrepGenerate::setStateManager(std::weak_ptr<ZVRendererStateManager> manager) {
  stateManager_ = manager;
  if (singleStep_) singleStep_->setStateManager(std::move(manager));
}

ZVTexturePtr ZVRendererInputPrepGenerate::prepareInputOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                      platform::ErrorPtr* error) {
  platform::ErrorPtr local;
  platform::ErrorPtr* out = error ? error : &local;
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  const std::shared_ptr<ZVPixelBufferProvider> provider =
      manager ? manager->inputBundle()->pixelBufferProvider() : nullptr;
  const std::shared_ptr<ZVFrameData> frameData = provider ? provider->getCurrentFrameData() : nullptr;
  if (!frameData || frameData->pixelBuffers().empty()) {
    fail(out, 599, "Empty pixel buffers");
    return nullptr;
  }
  preparedTexture_ = nullptr;
  const auto& buffers = frameData->pixelBuffers();
  if (int64_t(buffers.size()) != frameData->expectedNumberOfPixelBuffers()) {
    fail(out, 14, "Invalid pixel buffer array count for media.");
    return nullptr;
  }
  if (buffers.size() == 2) {
    if (!buffers.front() || !buffers.back()) {
      fail(out, 1, "Didn't receive two pixel buffers from array.");
      return nullptr;
    }
    const platform::ErrorPtr first = ZVRendererUtilities::createTexturesFromPixelBuffer(
        buffers.front(), manager->textureManager(), &firstTextureFirstPlane_, &firstTextureSecondPlane_);
    const platform::ErrorPtr second = ZVRendererUtilities::createTexturesFromPixelBuffer(
        buffers.back(), manager->textureManager(), &secondTextureFirstPlane_, &secondTextureSecondPlane_);
    if (first || second) {
      *out = second ? second : first;
      return nullptr;
    }
    processTexturesOnCommandBuffer(commandBuffer, *frameData, out);
  } else if (buffers.size() == 1) {
    if (!buffers.front()) {
      fail(out, 3, "Didn't receive pixel buffer from array.");
      return nullptr;
    }
    if (platform::ErrorPtr e = ZVRendererUtilities::createTexturesFromPixelBuffer(
            buffers.front(), manager->textureManager(), &firstTextureFirstPlane_, &firstTextureSecondPlane_)) {
      *out = e;
      return nullptr;
    }
    // The plane-texture helper reads a single plane as RGBA; a 'BGRA' buffer is read in its own
    // order, so that its colours reach the render unswapped.
    if (const auto& buffer = buffers.front(); buffer->pixelFormatType() == platform::media::kPixelFormatType32BGRA) {
      if (ZVTexturePtr view = manager->textureManager()->getTextureWithUsage(
              ZVTextureUsageFinalOutput, buffer, uint64_t(buffer->width()), uint64_t(buffer->height())))
        firstTextureFirstPlane_ = std::move(view);
    }
    processTexturesOnCommandBuffer(commandBuffer, *frameData, out);
  } else {
    fail(out, 2, "Invalid pixel buffer array count for stitching.");
    return nullptr;
  }
  return *out ? nullptr : preparedTexture_;
}

void ZVRendererInputPrepGenerate::processTexturesOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                 const ZVFrameData&, platform::ErrorPtr* error) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  manager->processTexturesStarted();
  const std::shared_ptr<ZVSphericalWorkingTextureState> textureState = manager->textureState();
  const platform::Size textureSize = textureState ? textureState->textureSize() : platform::Size{};
  if (manager->inputBundle()->mediaNeedsToBeStitched()) {
    // Media that need stitching have their start stages elsewhere; this build does not stitch.
    fail(error, 16, "No start stage for this source.");
    return;
  }
  if (!singleStep_) singleStep_ = std::make_shared<ZVRendererStepSingle>(stateManager_);
  if (manager->inputProjectionEqualTo(kFlatProjection)) {
    preparedTexture_ = normalSingleBufferStart(commandBuffer, textureSize, error);
    // A flat picture of another size than the working size has nothing drawn for it: the pass
    // fails rather than hand over whatever the pooled texture held.
    if (*error) return;
    savePreparedTextureOnCommandBuffer(commandBuffer);
    return;
  }
  if (manager->inputProjectionEqualTo(kEACProjection) || !firstTextureSecondPlane_) {
    fail(error, 16, "No start stage for this source.");
    return;
  }
  const uint64_t face = uint64_t(textureSize.width);
  if (!stitchedCubeOutput_) {
    stitchedCubeOutput_ = manager->textureManager()->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
    stitchedCubeOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(stitchedCubeOutput_));
  }
  singleStep_->startSphericalWithTextureY(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                          stitchedCubeOutputPassDesc_, commandBuffer, error);
  preparedTexture_ = stitchedCubeOutput_;
  savePreparedTextureOnCommandBuffer(commandBuffer);
}

ZVTexturePtr ZVRendererInputPrepGenerate::normalSingleBufferStart(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                  platform::Size textureSize, platform::ErrorPtr* error) {
  const platform::gpu::TexturePtr first = gpu(firstTextureFirstPlane_);
  if (!firstTextureSecondPlane_) {
    if (first && first->width() == textureSize.width && first->height() == textureSize.height)
      return firstTextureFirstPlane_;
    fail(error, 15, "Flat RGB input does not have the working size.");
    return nullptr;
  }
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (!normalTextureOutput_) {
    normalTextureOutput_ = manager->textureManager()->getTextureWithUsage(
        ZVTextureUsageStitched, uint64_t(textureSize.width), uint64_t(textureSize.height));
    normalTextureOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationTexture(gpu(normalTextureOutput_));
  }
  singleStep_->startNormalWithTextureY(first, gpu(firstTextureSecondPlane_), normalTextureOutputPassDesc_,
                                       commandBuffer, error);
  return *error ? nullptr : normalTextureOutput_;
}

void ZVRendererInputPrepGenerate::savePreparedTextureOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer) {
  if (!preparedTexture_) return;
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  inProcessRenderTexture_ = manager->prepareRenderTextureForInputTexture(preparedTexture_);
  if (!preparedTextureDispatchQueue_)
    preparedTextureDispatchQueue_ =
        platform::DispatchQueue::createSerial("com.zelvo.omnirakit.preparedTextureDispatchQueue");
  coordinationEvent_ = manager->metalState()->device()->newSharedEvent();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(preparedTextureDispatchQueue_);
  std::weak_ptr<ZVRendererInputPrepGenerate> weakSelf = weak_from_this();
  std::weak_ptr<ZVRenderTexture> renderTexture = inProcessRenderTexture_;
  coordinationEvent_->notifyListener(sharedEventListener_, 1, [weakSelf, renderTexture](platform::gpu::SharedEvent&, uint64_t) {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (const auto manager = self->stateManager_.lock()) manager->markRenderTextureAsReady(renderTexture.lock());
  });
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
}

void ZVRendererInputPrepGenerate::giveBack(ZVTexturePtr& texture) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (texture && texture->shouldFree() && manager) manager->textureManager()->freeTexture(texture);
  texture = nullptr;
}

void ZVRendererInputPrepGenerate::free() {
  giveBack(firstTextureFirstPlane_);
  giveBack(firstTextureSecondPlane_);
  giveBack(secondTextureFirstPlane_);
  giveBack(secondTextureSecondPlane_);
  giveBack(preparedTexture_);
  giveBack(stitchedCubeOutput_);
  stitchedCubeOutputPassDesc_ = nullptr;
  giveBack(normalTextureOutput_);
  normalTextureOutputPassDesc_ = nullptr;
  if (singleStep_) singleStep_->free();
}
