// The two fisheye lenses of a stitched frame onto their cubes: the version 2 cameras' plain
// projection, or the image-quality chain of the others, then the blend.

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepTwinaraFisheyeToCube.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"

namespace {

platform::ErrorPtr error(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, code, description);
}

// The one error the later stages give for anything they lack, be it a kernel, pipeline, target,
// texture or command buffer, so its code does not tell which.
platform::ErrorPtr noPipelineState() {
  return error(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with.");
}

// Unwraps a texture and lets null through, so a test such as !gpu(x) covers both an absent wrapper
// and a wrapper with no GPU texture.
platform::gpu::TexturePtr gpu(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

// Two labelled command buffers of the queue, front then back; none when the queue gives none.
bool lensCommandBuffers(const platform::gpu::CommandQueuePtr& queue, const char* frontLabel, const char* backLabel,
                        platform::gpu::CommandBufferPtr& front, platform::gpu::CommandBufferPtr& back) {
  front = queue ? queue->commandBuffer() : nullptr;
  back = queue ? queue->commandBuffer() : nullptr;
  // Both must exist before either is labelled; a caller that gets false must not use the two out
  // parameters.
  if (!front || !back) return false;
  front->setLabel(frontLabel);
  back->setLabel(backLabel);
  return true;
}

// Takes pointers to the texture members, so the lists can be written in place without copying
// shared pointers; textures that are not set are skipped.
void exportPNGs(std::initializer_list<std::pair<const ZVTexturePtr*, const char*>> textures,
                const std::string& directory) {
  for (const auto& [texture, name] : textures)
    if (*texture) ZVSphericalUtilities::exportPNGForMTLTexture((*texture)->texture(), name, directory);
}

}  // namespace

// Gate shared by the Ombrel and IQ8 starts. On false the caller must simply return: the two checks
// made here have already ended the frame through finish, each with its own error code.
bool ZVSphericalNewRenderBuffer::checkDualFisheyeStart(bool hasInput) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!checkPixelBufferProvider(state.get())) return false;
  if (!hasInput) {
    finish(error(kZVSphericalNewRenderBufferMissingInputTextures, "No input textures to stitch."));
    return false;
  }
  // Projecting through absent lens records would draw a garbage frame.
  if (!state->frontCalibrationDataBuffer() || !state->backCalibrationDataBuffer()) {
    finish(error(kZVSphericalNewRenderBufferNoLensCalibration, "No lens calibration for stitching."));
    return false;
  }
  // Cleared only once the frame is accepted. The list gathers the command buffers committed for
  // one frame, and buffers left from the last frame would otherwise be judged along with this
  // one's.
  earlierPasses_.clear();
  return true;
}

// Common tail of both projection paths: it takes the two encoded but uncommitted lens passes,
// commits them and starts the blend that the settings ask for. Without a state or stitch settings
// it takes the blend without multiband.
void ZVSphericalNewRenderBuffer::blendLensCubes(const platform::gpu::CommandBufferPtr& front,
                                                const platform::gpu::CommandBufferPtr& back) {
  // Committed before the blend makes its own buffers, so on the queue the cubes are drawn ahead of
  // the passes that read them.
  front->commit();
  back->commit();
  if (debugExport_) front->waitUntilCompleted(), back->waitUntilCompleted();
  // Not waited for: the frame's end checks them.
  earlierPasses_.push_back(front);
  earlierPasses_.push_back(back);
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (state && state->stitchSettings() && state->stitchSettings()->useMultiband())
    return multiBandPipelineGaussianPyramid();
  noMultibandStitchIQ8();
}

// Picks the input form from the textures that are set. YCbCr wins over RGB when both front planes
// are there, and a back input that is absent or incomplete means both lenses lie side by side in
// the front one. With Y and CbCr set for the front but only Y for the back, the call is (true,
// true) and the back Y plane is not read.
void ZVSphericalNewRenderBuffer::stitchFramesStartOmbrel() {
  const bool yCbCr = textureYFront_ && textureCbCrFront_;
  if (!checkDualFisheyeStart(yCbCr || textureRGBFront_)) return;
  if (yCbCr) return ombrelFisheyeProjectionWithYCbCrInput(true, !(textureYBack_ && textureCbCrBack_));
  // Set before the projection starts, because the multiband blend it leads to reads this flag when
  // it decides on sharpening.
  photoPipeline_ = true;
  ombrelFisheyeProjectionWithYCbCrInput(false, !textureRGBBack_);
}

// Draws each lens in one render pass into level 0 of its own cube pyramid, straight from the
// input, with no exposure or white-balance stage in between. The two flags choose both the
// pipeline and the kernel call, and the two choices must agree.
void ZVSphericalNewRenderBuffer::ombrelFisheyeProjectionWithYCbCrInput(bool yCbCr, bool sideBySide) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state) return (void)finish(noPipelineState());
  const std::shared_ptr<ZVFishEyeToEquirectangularKernel> kernel =
      state->kernels() ? state->kernels()->fishEyeToEquirectangularKernel() : nullptr;
  // Made before the check below, which tests the pass descriptors that these calls are to fill.
  createFrontTexturePyramid();
  createBackTexturePyramid();
  platform::gpu::CommandBufferPtr front, back;
  const platform::gpu::RenderPipelineStatePtr& pipeline =
      yCbCr ? (sideBySide ? state->sideBySideFisheyeYCbCrToCubePipelineState() : state->fisheyeYCbCrToCubePipelineState())
            : (sideBySide ? state->sideBySideFisheyeRGBToCubePipelineState() : state->fisheyeRGBToCubePipelineState());
  // Everything is tested before the first encode, so a frame either gets both lens passes or ends
  // here. The command buffers come last in the chain, so none is asked for when something else is
  // absent.
  if (!kernel || !pipeline || !state->metalState() || frontTexturePyramidPassDescriptors_.empty() ||
      backTexturePyramidPassDescriptors_.empty() ||
      !lensCommandBuffers(commandQueue_, "fishEyeToProjectionCommandBuffer", "fishEyeToProjectionCommandBuffer", front,
                          back)) {
    finish(noPipelineState());
    return;
  }
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferStandard();
  for (const bool isFront : {true, false}) {
    const platform::gpu::CommandBufferPtr& commandBuffer = isFront ? front : back;
    const platform::gpu::RenderPassDescriptorPtr& target =
        isFront ? frontTexturePyramidPassDescriptors_[0] : backTexturePyramidPassDescriptors_[0];
    // Chosen by lens even for side by side input, where the two passes share their textures but
    // not their calibration.
    const platform::gpu::BufferPtr calibration =
        isFront ? state->frontCalibrationDataBuffer() : state->backCalibrationDataBuffer();
    // Side by side, both passes read the front input; the flag picks the half.
    if (yCbCr && sideBySide)
      kernel->encodeSideBySideToCommandBuffer(commandBuffer, target, pipeline, quad, gpu(textureYFront_),
                                              gpu(textureCbCrFront_), calibration, isFront);
    else if (yCbCr)
      kernel->encodeToCommandBuffer(commandBuffer, target, pipeline, quad, gpu(isFront ? textureYFront_ : textureYBack_),
                                    gpu(isFront ? textureCbCrFront_ : textureCbCrBack_), calibration);
    else if (sideBySide)
      kernel->encodeSideBySideToCommandBuffer(commandBuffer, target, pipeline, quad, gpu(textureRGBFront_), calibration,
                                              isFront);
    else
      kernel->encodeToCommandBuffer(commandBuffer, target, pipeline, quad,
                                    gpu(isFront ? textureRGBFront_ : textureRGBBack_), calibration);
  }
  blendLensCubes(front, back);
}

// Chooses the first stage of an IQ8 frame from plain flags, with no state read. A warp is read
// from file only with a serializer in read mode and a known frame index: (true, true, false) gives
// WarpSearch, and (false, true, true) gives ExposureCompensation because warping is off.
ZVSphericalNewRenderBuffer::IQ8Start ZVSphericalNewRenderBuffer::iq8Start(bool warpEnabled, bool readModeSerializer,
                                                                          bool hasFrameIndex) {
  if (!warpEnabled) return IQ8Start::ExposureCompensation;
  return readModeSerializer && hasFrameIndex ? IQ8Start::WarpFromFile : IQ8Start::WarpSearch;
}

// Maps the two flags to one of four cube pipelines. The projection stage asks for it twice, with
// and without tone mapping, to make sure that both variants exist.
ZVRendererStateOld::Pipeline ZVSphericalNewRenderBuffer::iq8CubePipeline(bool warp, bool gtm) {
  if (warp) return gtm ? ZVRendererStateOld::kOld_IQ8FisheyeToCubeGTMWarp : ZVRendererStateOld::kOld_IQ8FisheyeToCubeWarp;
  return gtm ? ZVRendererStateOld::kOld_IQ8FisheyeToCubeGTM : ZVRendererStateOld::kOld_IQ8FisheyeToCube;
}

// All four planes are needed, as the IQ8 path has no side by side form. With three of the four set
// the frame counts as RGB and then needs both RGB textures.
bool ZVSphericalNewRenderBuffer::dualFisheyeYCbCrInput() const {
  return textureYFront_ && textureCbCrFront_ && textureYBack_ && textureCbCrBack_;
}

// Entry of the image-quality chain. Without warping it runs exposure compensation, statistics,
// analysis, projection and blend, each stage calling the next, so a stage that ends the frame must
// return without going on.
void ZVSphericalNewRenderBuffer::stitchFramesStartIQ8() {
  const bool yCbCr = dualFisheyeYCbCrInput();
  if (!checkDualFisheyeStart(yCbCr || (textureRGBFront_ && textureRGBBack_))) return;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  // The image parameters are brought up to this frame's metadata first, since the ERS uniforms on
  // the next line and the later exposure and analysis stages read from the same object.
  if (sphericalImageParams_) sphericalImageParams_->updateImageParams(frameMetadata_);
  updateERSUniformsWithImageParams(sphericalImageParams_.get());
  // RGB input marks a photo; willRunGTM() and the choice of sharpening both read this flag later
  // in the frame.
  if (!yCbCr) photoPipeline_ = true;
  const bool warp = state->stitchSettings() && state->stitchSettings()->warpEnabled();
  switch (iq8Start(warp, warpSerializer_ && warpSerializer_->readMode(), warpFileFrameIndex_.has_value())) {
    case IQ8Start::ExposureCompensation: return exposureCompensationIQ8WithYCbCrInput(yCbCr);
    // The index can be dereferenced here because WarpFromFile is returned only when has_value()
    // was true.
    case IQ8Start::WarpFromFile: return warpStartWithSerializer(warpSerializer_, *warpFileFrameIndex_);
    case IQ8Start::WarpSearch: return yCbCr ? warpPipelineStartYUV() : warpPipelineStartRGB();
  }
}

// Runs one exposure pass per lens into textures kept between frames, then moves on to the
// statistics. The projection stage later samples these outputs instead of the camera input, so
// they must stay untouched until then.
void ZVSphericalNewRenderBuffer::exposureCompensationIQ8WithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state) return (void)finish(noPipelineState());
  const std::shared_ptr<ZVIQPreStitchKernel> kernel =
      state->kernels() ? state->kernels()->iqPreStitchKernel() : nullptr;
  const std::shared_ptr<ZVRendererIQTextures> curves =
      state->IQState() ? state->IQState()->IQLutTextures() : nullptr;
  platform::gpu::CommandBufferPtr front, back;
  if (state->textureState() && state->textureManager()) {
    // The size is worked out from the front input alone and used for both lenses.
    const auto [width, height] = ZVRendererStepTwinaraFisheyeToCube::exposureCompensationOutputSize(
        yCbCr, gpu(yCbCr ? textureYFront_ : textureRGBFront_), *state->textureState());
    // Outputs of another frame size are remade: a smaller texture would crop the lens.
    for (ZVTexturePtr* output : {&frontExposureCompensationOutputTexture_, &backExposureCompensationOutputTexture_}) {
      // A held texture is kept only if both sides match: one of the right width but another height
      // is replaced, as is one whose wrapper has no GPU texture.
      const platform::gpu::TexturePtr held = gpu(*output);
      if (!held || held->width() != width || held->height() != height)
        replaceTexture(*output, state->textureManager()->getTextureWithUsage(ZVTextureUsageHighColorThumbnail, width,
                                                                             height));
    }
  }
  // Tested after the textures were asked for, so one that the manager could not give ends the
  // frame here, before anything is encoded.
  if (!kernel || !curves || !gpu(frontExposureCompensationOutputTexture_) ||
      !gpu(backExposureCompensationOutputTexture_) ||
      !lensCommandBuffers(commandQueue_, "exposureCompensationFrontCommandBuffer",
                          "exposureCompensationBackCommandBuffer", front, back)) {
    finish(noPipelineState());
    return;
  }
  const platform::gpu::TexturePtr flatInverse = gpu(curves->toneCurveFlatInverseLutTexture());
  const platform::gpu::TexturePtr sRGBInverse = gpu(curves->toneCurveSRGBInverseLutTexture());
  const platform::gpu::BufferPtr frontParams = sphericalImageParams_ ? sphericalImageParams_->imageParamsFrontBuffer() : nullptr;
  const platform::gpu::BufferPtr backParams = sphericalImageParams_ ? sphericalImageParams_->imageParamsBackBuffer() : nullptr;
  if (yCbCr) {
    kernel->encodeYCbCrExposureComp(front, gpu(textureYFront_), gpu(textureCbCrFront_),
                                    gpu(frontExposureCompensationOutputTexture_), flatInverse, sRGBInverse,
                                    state->frontCalibrationDataBuffer(), frontParams, nullptr);
    kernel->encodeYCbCrExposureComp(back, gpu(textureYBack_), gpu(textureCbCrBack_),
                                    gpu(backExposureCompensationOutputTexture_), flatInverse, sRGBInverse,
                                    state->backCalibrationDataBuffer(), backParams, nullptr);
  } else {
    kernel->encodeRgbExposureComp(front, gpu(textureRGBFront_), gpu(frontExposureCompensationOutputTexture_),
                                  flatInverse, sRGBInverse, state->frontCalibrationDataBuffer(), frontParams, nullptr);
    kernel->encodeRgbExposureComp(back, gpu(textureRGBBack_), gpu(backExposureCompensationOutputTexture_), flatInverse,
                                  sRGBInverse, state->backCalibrationDataBuffer(), backParams, nullptr);
  }
  // Both go to the queue before the statistics pass is made, which reads the two outputs.
  front->commit();
  back->commit();
  earlierPasses_.push_back(front);
  earlierPasses_.push_back(back);
  if (debugExport_) {
    // The images are written by the CPU, so the GPU has to be done first or the files could show
    // unfinished content.
    front->waitUntilCompleted(), back->waitUntilCompleted();
    if (yCbCr)
      exportPNGs({{&textureCbCrFront_, "textureCbCrFront"},
                  {&textureYFront_, "textureYFront"},
                  {&textureCbCrBack_, "textureCbCrBack"},
                  {&textureYBack_, "textureYBack"}},
                 debugOutputDirectory_);
    else
      exportPNGs({{&textureRGBFront_, "textureRGBFront"}, {&textureRGBBack_, "textureRGBBack"}}, debugOutputDirectory_);
    exportPNGs({{&frontExposureCompensationOutputTexture_, "frontExposureCompensationOutputTexture"},
                {&backExposureCompensationOutputTexture_, "backExposureCompensationOutputTexture"}},
               debugOutputDirectory_);
  }
  IQ8StatsEstimation();
}

// Draws both exposure-compensated lenses into one small image, from which the white balance and
// tone mapping are worked out. The pass is committed but not waited for; the analysis that follows
// waits on a later buffer of the same queue.
void ZVSphericalNewRenderBuffer::IQ8StatsEstimation() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state) return (void)finish(noPipelineState());
  const std::shared_ptr<ZVIQPreStitchKernel> kernel =
      state->kernels() ? state->kernels()->iqPreStitchKernel() : nullptr;
  // Made when absent and then reused: the size comes from the image-quality state, not from the
  // frame, so another input size does not call for a new texture.
  if (!eacStatsEstimationOutputTexture_ && state->IQState() && state->textureManager()) {
    const platform::Size size = state->IQState()->awbTextureSize();
    // The size is held in doubles, and converting a negative double to an unsigned integer is
    // undefined, so it is clamped first: -1.0 gives 0 and 90.5 gives 90. With 0.0 as the first
    // argument of std::max, a NaN gives 0 too.
    eacStatsEstimationOutputTexture_ = state->textureManager()->getTextureWithUsage(
        ZVTextureUsageHighColorThumbnail, static_cast<uint64_t>(std::max(0.0, size.width)),
        static_cast<uint64_t>(std::max(0.0, size.height)));
  }
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!kernel || !commandBuffer || !gpu(eacStatsEstimationOutputTexture_)) {
    finish(noPipelineState());
    return;
  }
  commandBuffer->setLabel("eacStatsImageCommandBuffer");
  kernel->encodeEacStatsImage(commandBuffer, gpu(frontExposureCompensationOutputTexture_),
                              gpu(backExposureCompensationOutputTexture_), gpu(eacStatsEstimationOutputTexture_),
                              state->frontCalibrationDataBuffer(), state->backCalibrationDataBuffer(), nullptr);
  commandBuffer->commit();
  earlierPasses_.push_back(commandBuffer);
  if (debugExport_) {
    commandBuffer->waitUntilCompleted();
    exportPNGs({{&eacStatsEstimationOutputTexture_, "eacStatsEstimationOutputTexture"}}, debugOutputDirectory_);
  }
  IQ8AWBAnalysisOnTexture(gpu(eacStatsEstimationOutputTexture_));
}

// The analysis must come first, since it updates workingPostStitchParams_, which the cube passes
// are given. It returns nothing and may leave early; the projection then runs with the parameters
// as they stand.
void ZVSphericalNewRenderBuffer::IQ8AWBAnalysisOnTexture(const platform::gpu::TexturePtr& texture) {
  iqAnalysisOnTexture(texture);
  IQ8FishEyeToProjection();
}

// Draws the two exposure-compensated lens images into level 0 of their cube pyramids, with warp
// and tone mapping as the settings ask, and hands both passes to the blend.
void ZVSphericalNewRenderBuffer::IQ8FishEyeToProjection() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state) return (void)finish(noPipelineState());
  const std::shared_ptr<ZVIQPreStitchKernel> kernel =
      state->kernels() ? state->kernels()->iqPreStitchKernel() : nullptr;
  createFrontTexturePyramid();
  createBackTexturePyramid();
  const bool warp = state->stitchSettings() && state->stitchSettings()->warpEnabled();
  // The analysis asks the same function whether to compute a tone mapping LUT, so the pipeline
  // chosen here goes with the LUT prepared there.
  const bool gtm = willRunGTM();
  // With warping on, a missing displacement map ends the frame in the check below; with warping
  // off the texture stays null and is not required.
  const platform::gpu::TexturePtr warpTexture = warp ? gpu(testDisplacementMapOutputTexture_) : nullptr;
  platform::gpu::CommandBufferPtr front, back;
  // Tone mapping falls back to the plain variant until its LUT exists, so both must be there.
  if (!kernel || !state->IQState() || !state->metalState() || (warp && !warpTexture) ||
      !state->pipelineState(iq8CubePipeline(warp, gtm)) || !state->pipelineState(iq8CubePipeline(warp, false)) ||
      frontTexturePyramidPassDescriptors_.empty() || backTexturePyramidPassDescriptors_.empty() ||
      !lensCommandBuffers(commandQueue_, "fishEyeToProjectionCommandBuffer", "fishEyeToProjectionCommandBuffer", front,
                          back)) {
    finish(noPipelineState());
    return;
  }
  using Step = ZVRendererStepTwinaraFisheyeToCube;
  // Filled by position, so the order must follow the struct: tone mapping with warp, warp alone,
  // tone mapping alone, plain.
  const Step::CubePipelines pipelines{state->IQ8FisheyeToCubeGTMWarpPipelineState(),
                                      state->IQ8FisheyeToCubeWarpPipelineState(),
                                      state->IQ8FisheyeToCubeGTMPipelineState(), state->IQ8FisheyeToCubePipelineState()};
  // Each entry ties a lens's command buffer, target, exposure output and calibration together,
  // with true marking the front; swapping a single field between the entries would draw one lens
  // with the other's data.
  const Step::CubeLens lenses[2] = {{front, frontTexturePyramidPassDescriptors_[0],
                                     gpu(frontExposureCompensationOutputTexture_), state->frontCalibrationDataBuffer(),
                                     true},
                                    {back, backTexturePyramidPassDescriptors_[0],
                                     gpu(backExposureCompensationOutputTexture_), state->backCalibrationDataBuffer(),
                                     false}};
  Step::encodeCubePasses(*kernel, pipelines, state->metalState()->vertexBufferStandard(), warpTexture, gtm,
                         workingPostStitchParams_, *state->IQState(), lenses);
  // The passes are only encoded so far; blendLensCubes commits them.
  blendLensCubes(front, back);
}
