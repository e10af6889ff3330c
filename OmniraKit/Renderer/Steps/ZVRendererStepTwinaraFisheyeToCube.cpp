/*
 * Turns the images of a front and a back fisheye lens into two cube map sides. Exposure
 * compensation writes one texture per lens, and both the statistics and the cube passes read those
 * textures, so that stage has to be encoded first. The statistics go to the CPU in mid-frame: the
 * command buffer waits on a shared event while a listener on a serial queue updates white balance
 * and, if it is on, tone mapping. workingPostStitchParams_ carries the resulting buffers and LUTs
 * to the cube passes and on to later frames that take no new statistics.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepTwinaraFisheyeToCube.h"

#include <cmath>

#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepWarp.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "platform/gpu/BlitCommandEncoder.h"

namespace {

// Codes 1 and 2 mean missing input textures, 3 a warp file read without a frame index, 4 a warp
// that produced nothing and 5 a calibration without lens records. A null error argument drops the
// report, but the callers return all the same.
void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error)
    *error =
        ZVRendererUtilities::errorWithDescription(kZVRendererStepTwinaraFisheyeToCubeErrorDomain, code, description);
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

bool hasSize(const ZVTexturePtr& texture, uint64_t width, uint64_t height) {
  return texture && texture->texture() && texture->texture()->width() == width &&
         texture->texture()->height() == height;
}

}  // namespace

std::shared_ptr<ZVRendererStepTwinaraFisheyeToCube> ZVRendererStepTwinaraFisheyeToCube::initWithStateManager(
    std::weak_ptr<ZVRendererStateManager> stateManager) {
  // The object has to live in a shared_ptr, because the statistics stage calls weak_from_this();
  // without an owner that gives an empty pointer and the listener would skip its update.
  return std::shared_ptr<ZVRendererStepTwinaraFisheyeToCube>(
      new ZVRendererStepTwinaraFisheyeToCube(std::move(stateManager)));
}

void ZVRendererStepTwinaraFisheyeToCube::startWithTextureYFront(
    const ZVTexturePtr& textureYFront, const ZVTexturePtr& textureCbCrFront, const ZVTexturePtr& textureYBack,
    const ZVTexturePtr& textureCbCrBack, const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
    const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
    const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
    const std::shared_ptr<ZVRendererOptionsState>& optionsState, const std::shared_ptr<ZVRendererIQState>& iqState,
    const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error) {
  textureYFront_ = textureYFront, textureCbCrFront_ = textureCbCrFront;
  textureYBack_ = textureYBack, textureCbCrBack_ = textureCbCrBack;
  textureRGBFront_ = textureRGBBack_ = nullptr;
  // Processing picks its input by this flag, so it has to be set together with the textures. It
  // also marks the frame as video in the tone-mapping test.
  isPhoto_ = false;
  if (!gpu(textureYFront) || !gpu(textureCbCrFront) || !gpu(textureYBack) || !gpu(textureCbCrBack))
    return fail(error, 1, "No YCbCr textures.");
  processWithFrontPassDescriptor(frontPassDescriptor, backPassDescriptor, sphericalImageParams, textureState,
                                 optionsState, iqState, commandBuffer, error);
}

void ZVRendererStepTwinaraFisheyeToCube::startWithTextureRGBFront(
    const ZVTexturePtr& textureRGBFront, const ZVTexturePtr& textureRGBBack,
    const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams, const PassPtr& frontPassDescriptor,
    const PassPtr& backPassDescriptor, const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
    const std::shared_ptr<ZVRendererOptionsState>& optionsState, const std::shared_ptr<ZVRendererIQState>& iqState,
    const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error) {
  textureYFront_ = textureCbCrFront_ = textureYBack_ = textureCbCrBack_ = nullptr;
  textureRGBFront_ = textureRGBFront, textureRGBBack_ = textureRGBBack;
  // RGB input counts as a photo, which allows tone mapping even when the destination has a current
  // drawable.
  isPhoto_ = true;
  if (!gpu(textureRGBFront) || !gpu(textureRGBBack)) return fail(error, 2, "No RGB textures.");
  processWithFrontPassDescriptor(frontPassDescriptor, backPassDescriptor, sphericalImageParams, textureState,
                                 optionsState, iqState, commandBuffer, error);
}

ZVTexturePtr ZVRendererStepTwinaraFisheyeToCube::take(uint64_t usage, uint64_t width, uint64_t height) {
  const auto manager = stateManager_.lock();
  return manager && manager->textureManager() ? manager->textureManager()->getTextureWithUsage(usage, width, height)
                                              : nullptr;
}

// Clears the caller's pointer whatever happens to the texture, so the slot is free for a new one.
// A texture goes back to the pool only if it says it should be freed and the manager still exists.
void ZVRendererStepTwinaraFisheyeToCube::giveBack(ZVTexturePtr& texture) {
  const auto manager = stateManager_.lock();
  if (texture && texture->shouldFree() && manager && manager->textureManager())
    manager->textureManager()->freeTexture(texture);
  texture = nullptr;
}

void ZVRendererStepTwinaraFisheyeToCube::processWithFrontPassDescriptor(
    const PassPtr& frontPass, const PassPtr& backPass, const std::shared_ptr<ZVSphericalImageParams>& imageParams,
    const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
    const std::shared_ptr<ZVRendererOptionsState>& optionsState, const std::shared_ptr<ZVRendererIQState>& iqState,
    const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error) {
  const auto manager = stateManager_.lock();
  if (!manager || !commandBuffer || !optionsState || !iqState || !textureState) return;
  // Only a calibration with both lens records may stitch: any other version would project from
  // empty buffers.
  const auto calibration = manager->fisheyeCalibration();
  if (!calibration || !calibration->hasLensBuffers()) return fail(error, 5, "No lens calibration for stitching.");
  // Made once and kept, so its white balance, LUTs and scratch textures carry over from one frame
  // to the next.
  if (!workingPostStitchParams_) workingPostStitchParams_ = std::make_shared<ZVNewIQPostStitchParams>();
  const auto& params = workingPostStitchParams_;
  const bool ycbcr = !isPhoto_;

  // 1. Tone mapping: never for video shown on screen.
  willRunGTM_ = optionsState->useGtm() && (!manager->destination()->hasCurrentDrawable() || isPhoto_);
  // 2. The white-balance thumbnail.
  if (!params->awbThumb()) params->setAwbThumb(take(ZVTextureUsageHighColorThumbnail, kThumbWidth, kThumbHeight));

  // 3. The seam warp.
  ZVTexturePtr warpTexture;
  if (optionsState->warpEnabled()) {
    if (!warpStep_) warpStep_ = ZVRendererStepWarp::initWithStateManager(manager);
    // A warp file being read replaces the computation and needs no input textures. Otherwise the
    // serializer, which can be null, is passed along with the textures.
    if (warpSerializer_ && warpSerializer_->readMode()) {
      if (!warpFileFrameIndex_) return fail(error, 3, "Missing warpFileFrameIndex.");
      warpTexture = warpStep_->startWithSerializer(warpSerializer_, *warpFileFrameIndex_, commandBuffer);
    } else if (ycbcr) {
      warpTexture = warpStep_->startWithTextureYFront(textureYFront_, textureCbCrFront_, textureYBack_,
                                                      textureCbCrBack_, warpSerializer_, commandBuffer);
    } else {
      warpTexture = warpStep_->startWithTextureRGBFront(textureRGBFront_, textureRGBBack_, warpSerializer_,
                                                        commandBuffer);
    }
    if (!warpTexture) {
      // While the warp file is written the step returns no texture: the frame ends here.
      if (manager->destination()->type() != ZVRendererDestinationTypeWarpFile)
        fail(error, 4, "Warp texture failed to generate.");
      return;
    }
  }

  // 4. and 5. Exposure compensation, front lens first.
  exposureCompensationTextureSetupWithYCbCrInput(ycbcr, *textureState);
  exposureCompensationIQ8WithYCbCrInput(ycbcr, imageParams ? imageParams->imageParamsFrontBuffer() : nullptr,
                                        imageParams ? imageParams->imageParamsBackBuffer() : nullptr, *iqState,
                                        commandBuffer);
  // 6. Statistics, white balance, tone-mapping analysis and the LUT choice.
  if (optionsState->useIQA()) IQ8StatsEstimationOnCommandBuffer(commandBuffer, imageParams, iqState);
  // 7. The cubes.
  IQ8FishEyeCubeWithGTM(willRunGTM_, warpTexture, frontPass, backPass, *iqState, commandBuffer);
}

// Derives the size of the compensated output from the input's size: RGB keeps it, while a luma
// plane is divided by a factor from the texture state. A null input gives 0 by 0.
std::pair<uint64_t, uint64_t> ZVRendererStepTwinaraFisheyeToCube::exposureCompensationOutputSize(
    bool ycbcr, const platform::gpu::TexturePtr& input, ZVSphericalWorkingTextureState& textureState) {
  if (!input) return {0, 0};
  if (!ycbcr) return {input->width(), input->height()};
  // Held to at least 1, so that a factor of 0 can't lead to a division by zero.
  const int32_t d = std::max(1, textureState.thumbnailDivisionValueFromInputSize(
                                    {static_cast<double>(input->width()), static_cast<double>(input->height())}));
  // Fractions are cut off, not rounded: a 1920 by 1080 plane and a factor of 7 give 274.29 and
  // 154.29, hence 274 by 154.
  return {static_cast<uint64_t>(static_cast<float>(input->width()) / static_cast<float>(d)),
          static_cast<uint64_t>(static_cast<float>(input->height()) / static_cast<float>(d))};
}

void ZVRendererStepTwinaraFisheyeToCube::exposureCompensationTextureSetupWithYCbCrInput(
    bool ycbcr, ZVSphericalWorkingTextureState& textureState) {
  // The front image alone sets the size, and both lenses get an output of that size.
  const auto input = gpu(ycbcr ? textureYFront_ : textureRGBFront_);
  if (!input) return;
  const auto [width, height] = exposureCompensationOutputSize(ycbcr, input, textureState);
  // Taken at this frame's size: an input of another size gets outputs of its own size (the pool
  // hands back the same texture while the size holds).
  for (ZVTexturePtr* output : {&frontExposure_, &backExposure_}) {
    // Giving back clears the pointer, so the next line takes a texture of the new size. An output
    // that already fits is left alone and costs no request to the pool.
    if (*output && !hasSize(*output, width, height)) giveBack(*output);
    if (!*output) *output = take(ZVTextureUsageHighColorThumbnail, width, height);
  }
}

void ZVRendererStepTwinaraFisheyeToCube::exposureCompensationIQ8WithYCbCrInput(
    bool ycbcr, const platform::gpu::BufferPtr& imageParamsFrontBuffer,
    const platform::gpu::BufferPtr& imageParamsBackBuffer, const ZVRendererIQState& iqState,
    const CommandBufferPtr& commandBuffer) {
  const auto manager = stateManager_.lock();
  const auto kernel = manager && manager->kernels() ? manager->kernels()->iqPreStitchKernel() : nullptr;
  const auto calibration = manager ? manager->fisheyeCalibration() : nullptr;
  const auto& curves = iqState.IQLutTextures();
  if (!kernel || !calibration) return;
  const auto flatInverse = curves ? gpu(curves->toneCurveFlatInverseLutTexture()) : nullptr;
  const auto sRGBInverse = curves ? gpu(curves->toneCurveSRGBInverseLutTexture()) : nullptr;
  if (ycbcr) {
    // Planes, output, calibration record and image parameters all belong to one lens; swapping any
    // of them would correct one lens with the other's data. The inverse curves are shared.
    kernel->encodeYCbCrExposureComp(commandBuffer, gpu(textureYFront_), gpu(textureCbCrFront_), gpu(frontExposure_),
                                    flatInverse, sRGBInverse, calibration->frontCalibrationDataBuffer(),
                                    imageParamsFrontBuffer, nullptr);
    kernel->encodeYCbCrExposureComp(commandBuffer, gpu(textureYBack_), gpu(textureCbCrBack_), gpu(backExposure_),
                                    flatInverse, sRGBInverse, calibration->backCalibrationDataBuffer(),
                                    imageParamsBackBuffer, nullptr);
  } else {
    kernel->encodeRgbExposureComp(commandBuffer, gpu(textureRGBFront_), gpu(frontExposure_), flatInverse, sRGBInverse,
                                  calibration->frontCalibrationDataBuffer(), imageParamsFrontBuffer, nullptr);
    kernel->encodeRgbExposureComp(commandBuffer, gpu(textureRGBBack_), gpu(backExposure_), flatInverse, sRGBInverse,
                                  calibration->backCalibrationDataBuffer(), imageParamsBackBuffer, nullptr);
  }
}

// Takes new statistics only after the interval has passed and otherwise repeats the last results.
// A new round goes from the exposure outputs to the statistics image, the thumbnail and a buffer
// for the CPU. Tone-mapping analysis is encoded after the wait because it reads what the listener
// has just written.
void ZVRendererStepTwinaraFisheyeToCube::IQ8StatsEstimationOnCommandBuffer(
    const CommandBufferPtr& commandBuffer, const std::shared_ptr<ZVSphericalImageParams>& imageParams,
    const std::shared_ptr<ZVRendererIQState>& iqState) {
  const auto manager = stateManager_.lock();
  const auto& params = workingPostStitchParams_;
  if (!manager || !params) return;
  const double now = imageParams ? imageParams->currentTimeInSeconds() : 0.0;
  // The absolute value makes a jump back count like a jump ahead: from 10 s to 4 s gives 6, not
  // -6, which would pass for too soon until playback was past 10 s again.
  const double dt = std::fabs(now - iqState->previousTimeInSeconds());
  // Too soon for new statistics: the last white balance again, and the LUTs for it.
  if (dt <= kStatisticsInterval) {
    iqState->updateAWBScalesAndColorCorrectionMatrixToPostStitchParams(params);
    iqState->iq3DLutAnalysisToPostStitchParams(params);
    return;
  }
  // Recorded before the work below, which can still give up for want of a buffer; such an attempt
  // also has to wait out the interval.
  iqState->updatePreviousTimeInSeconds(now);
  const bool needsReset = dt > kResetInterval;

  const platform::Size awbSize = iqState->awbTextureSize();
  if (!statsImage_)
    statsImage_ = take(ZVTextureUsageHighColorThumbnail, static_cast<uint64_t>(awbSize.width),
                       static_cast<uint64_t>(awbSize.height));
  const auto calibration = manager->fisheyeCalibration();
  const auto kernel = manager->kernels() ? manager->kernels()->iqPreStitchKernel() : nullptr;
  if (kernel && calibration)
    kernel->encodeEacStatsImage(commandBuffer, gpu(frontExposure_), gpu(backExposure_), gpu(statsImage_),
                                calibration->frontCalibrationDataBuffer(), calibration->backCalibrationDataBuffer(),
                                nullptr);
  const auto thumb = gpu(params->awbThumb());
  if (!thumbnailKernel_ && manager->kernels())
    thumbnailKernel_ = std::make_shared<ZVIQThumbnailKernel>(manager->kernels()->device(), manager->kernels()->library(),
                                                             manager->kernels()->dispatchThreadsSupport());
  if (thumbnailKernel_)
    thumbnailKernel_->encodeToCommandBuffer(commandBuffer, gpu(statsImage_), thumb, iqState->awbThumbDataBuffer());

  const uint32_t w = thumb ? thumb->width() : 0, h = thumb ? thumb->height() : 0;
  const auto& device = manager->metalState() ? manager->metalState()->device() : nullptr;
  // Eight bytes per pixel: 16 by 8 pixels need 1024 bytes in rows of 128. The size_t factor comes
  // first so that the product isn't computed in 32 bits. Each round gets a buffer of its own,
  // which the listener keeps alive by capturing it.
  const platform::gpu::BufferPtr statsBuffer = device && w && h ? device->newBuffer(size_t{8} * w * h) : nullptr;
  // Has to leave before the event is encoded, since there is nothing to copy for the listener. The
  // cubes are then drawn with the white balance and LUTs already held.
  if (!statsBuffer) return;

  // Serial, so the listener blocks of successive rounds run one after another and don't overlap in
  // changing the IQ state.
  if (!queue_) queue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.twinaraFisheyeDispatchQueue");
  // A fresh event for each round restarts the count below 1. One reused from the last round would
  // already stand at 2, and the GPU's wait would pass before the new statistics were handled.
  coordinationEvent_ = device->newSharedEvent();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(queue_);
  // Held weakly so that a pending notification doesn't keep the step alive; the step owns the
  // event, and a strong capture would close a cycle.
  std::weak_ptr<ZVRendererStepTwinaraFisheyeToCube> weakSelf = weak_from_this();
  coordinationEvent_->notifyListener(
      sharedEventListener_, 1,
      [weakSelf, statsBuffer, imageParams, iqState, needsReset](platform::gpu::SharedEvent& event, uint64_t) {
        if (const auto self = weakSelf.lock()) self->iqUpdateCPUwithAWBStatsBuffer(statsBuffer, imageParams, *iqState, needsReset);
        // Signalled even when the step is gone, because the command buffer is waiting for 2 and
        // would otherwise stay blocked.
        event.setSignaledValue(2);
      });
  auto blit = commandBuffer->blitCommandEncoder();
  blit->setLabel("awbStatsBuffer blit");
  blit->copyFromTextureToBuffer(thumb, 0, 0, {0, 0, 0}, {w, h, 1}, statsBuffer, 0, size_t{8} * w, size_t{8} * w * h);
  blit->endEncoding();
  // The GPU raises the event to 1 once the copy is done, the listener handles the buffer and sets
  // 2, and only then do the commands encoded after the wait run. With the two swapped, the GPU
  // would wait for a listener that nothing had notified.
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, 2);

  if (willRunGTM_) {
    const auto ws = static_cast<uint64_t>(awbSize.width), hs = static_cast<uint64_t>(awbSize.height);
    if (!params->ccDownsampled()) params->setCcDownsampled(take(ZVTextureUsageHighColorThumbnail, ws, hs));
    if (!params->gtmBpCompensated()) params->setGtmBpCompensated(take(ZVTextureUsageOneChannelThumbnail, ws, hs));
    if (!params->ccLumaThumb()) params->setCcLumaThumb(take(ZVTextureUsageOneChannelThumbnail, kThumbWidth, kThumbHeight));
    if (!params->gtmLutTexture() && manager->textureManager())
      iqState->setupDefaultGTMLutTextureInPostStitchParams(params, *manager->textureManager());
    // The analysis colour-corrects through the white-balance record: on the first update it is
    // made here from the current values, and the listener rewrites it in place before the GPU
    // reads it.
    if (!params->awbParamsBuffer()) iqState->createAWBParamsBufferForPostStitchParams(params);
    iqState->computeGTMLutOnTexture(gpu(statsImage_), params, commandBuffer, device);
  }
  // At encoding time: the colour temperature of the last white balance that has finished.
  iqState->iq3DLutAnalysisToPostStitchParams(params);
}

// Runs on the listener's queue while the command buffer is held at the event, so time spent here
// delays the frame. Whatever this frame's later passes should see has to be written before it
// returns.
void ZVRendererStepTwinaraFisheyeToCube::iqUpdateCPUwithAWBStatsBuffer(
    const platform::gpu::BufferPtr& statsBuffer, const std::shared_ptr<ZVSphericalImageParams>& imageParams,
    ZVRendererIQState& iqState, bool needsReset) {
  iqState.updateAWBWithStatsBuffer(statsBuffer, imageParams, workingPostStitchParams_, needsReset);
  if (willRunGTM_) iqGTMAnalysisCPUWorkWithImageParams(imageParams, iqState);
}

void ZVRendererStepTwinaraFisheyeToCube::iqGTMAnalysisCPUWorkWithImageParams(
    const std::shared_ptr<ZVSphericalImageParams>& imageParams, ZVRendererIQState& iqState) {
  iqState.updateSkynessCorrectionWithSphericalImageParams(imageParams);
  const platform::Size size = iqState.awbTextureSize();
  iqState.updateGTMParamsWithSphericalImageParams(imageParams, static_cast<int32_t>(size.width),
                                                  static_cast<int32_t>(size.height));
}

void ZVRendererStepTwinaraFisheyeToCube::IQ8FishEyeCubeWithGTM(bool gtm, const ZVTexturePtr& warpTexture,
                                                               const PassPtr& frontPass, const PassPtr& backPass,
                                                               ZVRendererIQState& iqState,
                                                               const CommandBufferPtr& commandBuffer) {
  const auto manager = stateManager_.lock();
  const auto kernel = manager && manager->kernels() ? manager->kernels()->iqPreStitchKernel() : nullptr;
  const auto calibration = manager ? manager->fisheyeCalibration() : nullptr;
  if (!kernel || !calibration || !workingPostStitchParams_) return;
  // Filled in by position, so the order here must match the members of CubePipelines, or a frame
  // would be drawn with the pipeline of another variant.
  const CubePipelines pipelines{manager->IQ8FisheyeToCubeGTMWarpPipelineState(),
                                manager->IQ8FisheyeToCubeWarpPipelineState(), manager->IQ8FisheyeToCubeGTMPipelineState(),
                                manager->IQ8FisheyeToCubePipelineState()};
  // The exposure outputs, not the original images, are the input here. The front flag reaches just
  // the two warp variants of the cube pass.
  const CubeLens lenses[2] = {
      {commandBuffer, frontPass, gpu(frontExposure_), calibration->frontCalibrationDataBuffer(), true},
      {commandBuffer, backPass, gpu(backExposure_), calibration->backCalibrationDataBuffer(), false}};
  encodeCubePasses(*kernel, pipelines, manager->metalState() ? manager->metalState()->vertexBufferStandard() : nullptr,
                   gpu(warpTexture), gtm, workingPostStitchParams_, iqState, lenses);
}

// Reads no fields of the step: all it needs comes in through the arguments. It first fills gaps in
// the parameter record, then settles on one variant and draws both lenses with it.
void ZVRendererStepTwinaraFisheyeToCube::encodeCubePasses(ZVIQPreStitchKernel& kernel, const CubePipelines& pipelines,
                                                          const platform::gpu::BufferPtr& quad,
                                                          const platform::gpu::TexturePtr& warp, bool gtm,
                                                          const std::shared_ptr<ZVNewIQPostStitchParams>& params,
                                                          ZVRendererIQState& iqState, const CubeLens (&lenses)[2]) {
  if (!params) return;
  if (!params->awbParamsBuffer()) iqState.createAWBParamsBufferForPostStitchParams(params);
  // Before any LUT choice (white balance off, or not yet run) the cubes take the neutral one
  // rather than no LUTs at all, which would draw them black.
  if (!params->left3DLutTexture() || !params->right3DLutTexture() || !params->interpolationWeightsBuffer())
    iqState.iq3DLutAnalysisToPostStitchParams(params);
  // Tone mapping needs its LUT and buffers, which only an analysis makes (white balance off, or
  // no analysis yet): without them the plain variants run.
  gtm = gtm && params->gtmLutTexture() && params->lumaCoeffsBuffer() && params->blackpointParamsBuffer();
  const auto& curves = iqState.IQLutTextures();
  const auto rgbCurve = curves ? gpu(curves->toneCurveRGBDirectLutTexture()) : nullptr;
  const auto colourCurve = curves ? gpu(curves->toneCurveZelvoColorDirectLutTexture()) : nullptr;
  const auto staticCurve = curves ? gpu(curves->toneCurveStaticToneMappingLutTexture()) : nullptr;
  // The calls in the loop split on the same two conditions, so a pipeline and its arguments have
  // to be changed together. With tone mapping asked for but no warp and no black-point buffer, gtm
  // has turned false above, which selects plain here and encodeCube() below.
  const auto& state = warp ? (gtm ? pipelines.gtmWarp : pipelines.warp) : (gtm ? pipelines.gtm : pipelines.plain);
  // Read after the fill-ins above, since those may set these very fields; fetched earlier, they
  // could still be null on the first frame.
  const auto left = gpu(params->left3DLutTexture()), right = gpu(params->right3DLutTexture());
  const auto awb = params->awbParamsBuffer(), weights = params->interpolationWeightsBuffer();
  const auto gtmLut = gpu(params->gtmLutTexture());
  const auto luma = params->lumaCoeffsBuffer(), blackpoint = params->blackpointParamsBuffer();
  for (const auto& lens : lenses) {
    const auto& commandBuffer = lens.commandBuffer;
    const auto& input = lens.input;
    if (warp && gtm)
      kernel.encodeCubeGTMWarp(commandBuffer, lens.pass, state, quad, input, warp, gtmLut, left, right, rgbCurve,
                               colourCurve, staticCurve, awb, luma, blackpoint, weights, lens.calibration, lens.front);
    else if (warp)
      kernel.encodeCubeWarp(commandBuffer, lens.pass, state, quad, input, warp, left, right, rgbCurve, colourCurve, awb,
                            weights, lens.calibration, lens.front);
    else if (gtm)
      kernel.encodeCubeGTM(commandBuffer, lens.pass, state, quad, input, gtmLut, left, right, rgbCurve, colourCurve,
                           staticCurve, awb, luma, blackpoint, weights, lens.calibration);
    else
      kernel.encodeCube(commandBuffer, lens.pass, state, quad, input, left, right, rgbCurve, colourCurve, awb, weights,
                        lens.calibration);
  }
}

// Gives back the exposure and statistics textures but keeps the parameter record, the warp step
// and the thumbnail kernel, so the last white balance is still there for the next frame.
void ZVRendererStepTwinaraFisheyeToCube::free() {
  textureYFront_ = textureCbCrFront_ = textureYBack_ = textureCbCrBack_ = nullptr;
  textureRGBFront_ = textureRGBBack_ = nullptr;
  giveBack(frontExposure_);
  giveBack(backExposure_);
  giveBack(statsImage_);
  if (warpStep_) warpStep_->free();
}
