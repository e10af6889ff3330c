#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepLaplacian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepSingle.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepTwinaraFisheyeToCube.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error)
    *error = ZVRendererUtilities::errorWithDescription(kZVRendererInputPrepGenerateErrorDomain, code, description);
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

constexpr int64_t kFlatProjection = 9;
constexpr int64_t kEACProjection = 6;
constexpr int64_t kEACOverlapProjection = 7;

std::vector<platform::gpu::RenderPassDescriptorPtr> cubeDescriptors(const ZVTexturePyramid& pyramid) {
  std::vector<platform::gpu::RenderPassDescriptorPtr> out;
  for (const auto& level : pyramid.textureArray())
    out.push_back(ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(level));
  return out;
}

// The plane-texture helper reads a single plane as RGBA; a 'BGRA' buffer is read in its own
// order, so that its colours reach the render unswapped.
void readInOwnOrder(const platform::media::PixelBufferPtr& buffer, ZVRendererStateManager& manager,
                    ZVTexturePtr& plane) {
  if (buffer->pixelFormatType() != platform::media::kPixelFormatType32BGRA) return;
  if (ZVTexturePtr view = manager.textureManager()->getTextureWithUsage(
          ZVTextureUsageFinalOutput, buffer, uint64_t(buffer->width()), uint64_t(buffer->height())))
    plane = std::move(view);
}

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
    readInOwnOrder(buffers.front(), *manager, firstTextureFirstPlane_);
    readInOwnOrder(buffers.back(), *manager, secondTextureFirstPlane_);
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
    readInOwnOrder(buffers.front(), *manager, firstTextureFirstPlane_);
    processTexturesOnCommandBuffer(commandBuffer, *frameData, out);
  } else {
    fail(out, 2, "Invalid pixel buffer array count for stitching.");
    return nullptr;
  }
  return *out ? nullptr : preparedTexture_;
}

void ZVRendererInputPrepGenerate::processTexturesOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                 const ZVFrameData& frameData, platform::ErrorPtr* error) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  manager->processTexturesStarted();
  const std::shared_ptr<ZVSphericalWorkingTextureState> textureState = manager->textureState();
  const platform::Size textureSize = textureState ? textureState->textureSize() : platform::Size{};
  if (manager->inputBundle()->mediaNeedsToBeStitched()) {
    if (!stitchFisheyeOnCommandBuffer(commandBuffer, *manager, frameData, error)) return;
    savePreparedTextureOnCommandBuffer(commandBuffer);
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

bool ZVRendererInputPrepGenerate::stitchFisheyeOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                               ZVRendererStateManager& manager,
                                                               const ZVFrameData& frameData,
                                                               platform::ErrorPtr* error) {
  const auto calibration = manager.fisheyeCalibration();
  const auto textureState = manager.textureState();
  // EAC with overlap has its start stage elsewhere; a calibration of neither version has no lens
  // buffers to stitch with.
  if (manager.inputProjectionEqualTo(kEACOverlapProjection) || !calibration ||
      (calibration->version() != 1 && calibration->version() != 2) || !textureState) {
    fail(error, 16, "No start stage for this source.");
    return false;
  }
  const bool imageQualityLenses = calibration->version() == 1;
  const bool multiband = manager.optionsState()->useMultiband();
  const uint64_t face = uint64_t(textureState->textureSize().width);
  const double downscale = textureState->mipMapScaleValue();
  const auto levels = static_cast<int32_t>(textureState->numberOfMipMapLevels());
  const auto& textures = manager.textureManager();
  if (multiband) {
    for (auto* pyramid : {&frontTexturePyramid_, &backTexturePyramid_})
      if (!*pyramid)
        *pyramid = textures->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, face, downscale,
                                                               levels, platform::Value());
    if (!frontTexturePyramid_ || !backTexturePyramid_ || frontTexturePyramid_->textureArray().empty()) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    frontTexturePassDescriptors_ = cubeDescriptors(*frontTexturePyramid_);
    backTexturePassDescriptors_ = cubeDescriptors(*backTexturePyramid_);
  } else {
    for (auto* texture : {&frontTexture_, &backTexture_})
      if (!*texture) *texture = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
    if (!gpu(frontTexture_) || !gpu(backTexture_)) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    frontTexturePassDescriptors_ = {ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(frontTexture_))};
    backTexturePassDescriptors_ = {ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(backTexture_))};
  }

  const auto& frontPass = frontTexturePassDescriptors_.front();
  const auto& backPass = backTexturePassDescriptors_.front();
  platform::ErrorPtr stepError;
  const bool twoBuffers = secondTextureFirstPlane_ != nullptr;
  if (!fisheyeToCubeStep_ && !imageQualityLenses)
    fisheyeToCubeStep_ = std::make_shared<ZVRendererStepFisheyeToCube>(stateManager_);
  if (imageQualityLenses)
    stitchFramesStartIQ8OnCommandBuffer(commandBuffer, manager, frameData, frontPass, backPass, &stepError);
  else if (firstTextureSecondPlane_ && twoBuffers)
    fisheyeToCubeStep_->startWithTextureYFront(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                               gpu(secondTextureFirstPlane_), gpu(secondTextureSecondPlane_), frontPass,
                                               backPass, commandBuffer, &stepError);
  else if (firstTextureSecondPlane_)
    fisheyeToCubeStep_->startWithTextureYSideBySide(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                                    frontPass, backPass, commandBuffer, &stepError);
  else if (twoBuffers)
    fisheyeToCubeStep_->startWithTextureRGBFront(gpu(firstTextureFirstPlane_), gpu(secondTextureFirstPlane_), frontPass,
                                                 backPass, commandBuffer, &stepError);
  else
    fisheyeToCubeStep_->startWithTextureRGBSideBySide(gpu(firstTextureFirstPlane_), frontPass, backPass, commandBuffer,
                                                      &stepError);
  if (stepError) {
    if (error) *error = stepError;
    return false;
  }

  // The mask passes go ahead of the blend in this command buffer, so this frame is right even
  // while the mask is not yet marked generated.
  const auto mask = manager.maskGenerator();
  if (!mask) {
    fail(error, 17, "No lens textures for stitching.");
    return false;
  }
  if (!mask->maskGenerated() && !mask->generateMaskOnCommandBuffer(commandBuffer, error)) return false;
  const auto& maskLevels = mask->maskPyramid()->textureArray();

  if (multiband) {
    if (!finalLaplacianPyramid_)
      finalLaplacianPyramid_ = textures->getCubeMapTexturePyramidWithUsage(
          ZVTexturePyramidUsageLaplacianPyramid, uint64_t(double(face) / downscale), downscale, levels - 1,
          platform::Value());
    if (!finalLaplacianTopTexture_) finalLaplacianTopTexture_ = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
    if (!gpu(finalLaplacianTopTexture_) || (levels > 1 && !finalLaplacianPyramid_)) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    finalLaplacianPyramidPassDescriptors_ = {
        ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(finalLaplacianTopTexture_))};
    if (finalLaplacianPyramid_)
      for (const auto& d : cubeDescriptors(*finalLaplacianPyramid_)) finalLaplacianPyramidPassDescriptors_.push_back(d);
    ZVRendererStepGaussian gaussian;
    gaussian.cubeMapGaussianPyramidOnCommandBuffer(commandBuffer, levels, frontTexturePyramid_,
                                                   frontTexturePassDescriptors_, manager);
    gaussian.cubeMapGaussianPyramidOnCommandBuffer(commandBuffer, levels, backTexturePyramid_,
                                                   backTexturePassDescriptors_, manager);
    ZVRendererStepLaplacian laplacian;
    laplacian.cubeMapLaplacianPyramidOnCommandBuffer(commandBuffer, levels, frontTexturePyramid_, backTexturePyramid_,
                                                     mask->maskPyramid(), finalLaplacianPyramid_,
                                                     finalLaplacianPyramidPassDescriptors_, manager, true);
    preparedTexture_ = finalLaplacianTopTexture_;
  } else {
    if (!stitchedCubeOutput_) {
      stitchedCubeOutput_ = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
      stitchedCubeOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(stitchedCubeOutput_));
    }
    ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
        commandBuffer, gpu(frontTexture_), gpu(backTexture_), maskLevels.front(), stitchedCubeOutputPassDesc_, manager);
    preparedTexture_ = stitchedCubeOutput_;
  }
  return true;
}

void ZVRendererInputPrepGenerate::stitchFramesStartIQ8OnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager, const ZVFrameData& frameData,
    const platform::gpu::RenderPassDescriptorPtr& frontPass, const platform::gpu::RenderPassDescriptorPtr& backPass,
    platform::ErrorPtr* error) {
  if (!twinaraFisheyeToCubeStep_)
    twinaraFisheyeToCubeStep_ = ZVRendererStepTwinaraFisheyeToCube::initWithStateManager(stateManager_);
  if (!sphericalImageParams_)
    sphericalImageParams_ =
        ZVSphericalImageParams::initWithMetalState(manager.metalState(), manager.inputBundle()->geoCalProvider());
  sphericalImageParams_->updateImageParams(frameData.frameMetadata());
  twinaraFisheyeToCubeStep_->setWarpSerializer(manager.warpSerializer());
  const std::optional<int64_t> index = frameData.warpFileFrameIndex();
  twinaraFisheyeToCubeStep_->setWarpFileFrameIndex(
      index && *index >= 0 && *index <= INT32_MAX ? std::optional<int>(static_cast<int>(*index)) : std::nullopt);
  if (!workingPostStitchParams_) workingPostStitchParams_ = std::make_shared<ZVNewIQPostStitchParams>();
  twinaraFisheyeToCubeStep_->setWorkingPostStitchParams(workingPostStitchParams_);
  if (firstTextureSecondPlane_)
    twinaraFisheyeToCubeStep_->startWithTextureYFront(
        firstTextureFirstPlane_, firstTextureSecondPlane_, secondTextureFirstPlane_, secondTextureSecondPlane_,
        sphericalImageParams_, frontPass, backPass, manager.textureState(), manager.optionsState(), manager.IQState(),
        commandBuffer, error);
  else
    twinaraFisheyeToCubeStep_->startWithTextureRGBFront(firstTextureFirstPlane_, secondTextureFirstPlane_,
                                                        sphericalImageParams_, frontPass, backPass,
                                                        manager.textureState(), manager.optionsState(),
                                                        manager.IQState(), commandBuffer, error);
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
  if (workingPostStitchParams_) {
    for (const auto& [get, set] :
         {std::pair{&ZVNewIQPostStitchParams::awbThumb, &ZVNewIQPostStitchParams::setAwbThumb},
          std::pair{&ZVNewIQPostStitchParams::ccLumaThumb, &ZVNewIQPostStitchParams::setCcLumaThumb},
          std::pair{&ZVNewIQPostStitchParams::ccDownsampled, &ZVNewIQPostStitchParams::setCcDownsampled},
          std::pair{&ZVNewIQPostStitchParams::gtmBpCompensated, &ZVNewIQPostStitchParams::setGtmBpCompensated}}) {
      ZVTexturePtr texture = ((*workingPostStitchParams_).*get)();
      giveBack(texture);
      ((*workingPostStitchParams_).*set)(nullptr);
    }
  }
  if (fisheyeToCubeStep_) fisheyeToCubeStep_->free();
  if (twinaraFisheyeToCubeStep_) twinaraFisheyeToCubeStep_->free();
  giveBack(frontTexture_);
  giveBack(backTexture_);
  giveBack(finalLaplacianTopTexture_);
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  for (auto* pyramid : {&frontTexturePyramid_, &backTexturePyramid_, &finalLaplacianPyramid_}) {
    if (*pyramid && manager) manager->textureManager()->freeTexturePyramid(*pyramid);
    pyramid->reset();
  }
  frontTexturePassDescriptors_.clear();
  backTexturePassDescriptors_.clear();
  finalLaplacianPyramidPassDescriptors_.clear();
}
