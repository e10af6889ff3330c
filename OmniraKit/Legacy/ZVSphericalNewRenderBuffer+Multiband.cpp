// The multiband blend of the two lens cubes and the image-quality analysis of a frame.

#include <algorithm>
#include <cstdint>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQThumbnailKernel.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepLaplacian.h"
#include "OmniraKit/Renderer/ZVRendererIQAnalysisSchedule.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/BlitCommandEncoder.h"

namespace {

// Repeats the helper of the dual fisheye file. Each sits in an unnamed namespace, so the two
// definitions do not clash when linked.
platform::ErrorPtr noPipelineState() {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain,
                                                   kZVSphericalNewRenderBufferNoPipelineState,
                                                   "No pipeline state to stitch with.");
}

// Signed, so that it compares cleanly with other signed counts. Without a texture state it gives
// 0, which the Gaussian stage treats as a reason to end the frame.
int64_t mipMapLevels(const ZVRendererStateOld& state) {
  return state.textureState() ? static_cast<int64_t>(state.textureState()->numberOfMipMapLevels()) : 0;
}

}  // namespace

// Fills the coarser levels of both lens pyramids by blurring down from level 0, which the lens
// passes have drawn, then starts the Laplacian blend. The two lenses get separate command buffers
// but share kernel, pipeline and quad.
void ZVSphericalNewRenderBuffer::multiBandPipelineGaussianPyramid() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const std::shared_ptr<ZVGaussianBlurKernel> kernel =
      state && state->kernels() ? state->kernels()->gaussianBlurKernel() : nullptr;
  const platform::gpu::CommandBufferPtr front = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const platform::gpu::CommandBufferPtr back = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const int64_t levels = state ? mipMapLevels(*state) : 0;
  // Every level below the lens image must have somewhere to go, or the blend reads stale levels.
  const auto holds = [levels](const ZVTexturePyramidPtr& pyramid, const auto& descriptors) {
    // Checks textures and pass descriptors alike, as a level needs both: with 5 levels, a pyramid
    // of 5 textures but 4 descriptors fails.
    return pyramid && static_cast<int64_t>(pyramid->textureArray().size()) >= levels &&
           static_cast<int64_t>(descriptors.size()) >= levels;
  };
  // The kernel is null whenever the state is, so testing it first keeps the state accesses further
  // along from reaching a null pointer. With a single level there is nothing to blur, so the blur
  // pipeline is required only from two levels up.
  if (!kernel || !front || !back || !state->metalState() || levels < 1 ||
      (levels > 1 && !state->gaussian3x3CubePipelineState()) ||
      !holds(frontTexturePyramid_, frontTexturePyramidPassDescriptors_) ||
      !holds(backTexturePyramid_, backTexturePyramidPassDescriptors_)) {
    finish(noPipelineState());
    return;
  }
  front->setLabel("frontGaussianPyramidCommandBuffer");
  back->setLabel("backGaussianPyramidCommandBuffer");
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferStandard();
  ZVRendererStepGaussian::cubeMapGaussianPyramidOnCommandBuffer(front, levels, frontTexturePyramid_,
                                                                frontTexturePyramidPassDescriptors_, kernel.get(),
                                                                state->gaussian3x3CubePipelineState(), quad);
  ZVRendererStepGaussian::cubeMapGaussianPyramidOnCommandBuffer(back, levels, backTexturePyramid_,
                                                                backTexturePyramidPassDescriptors_, kernel.get(),
                                                                state->gaussian3x3CubePipelineState(), quad);
  // Committed before the Laplacian stage commits its own buffer, which reads the levels drawn
  // here.
  front->commit();
  back->commit();
  if (debugExport_) front->waitUntilCompleted(), back->waitUntilCompleted();
  // Not waited for: the frame's end checks them with the lens passes.
  earlierPasses_.push_back(front);
  earlierPasses_.push_back(back);
  multiBandPipelineLaplacian();
}

void ZVSphericalNewRenderBuffer::createLaplacianPyramid() {
  createPyramid(finalLaplacianPyramid_, finalLaplacianPyramidPassDescriptors_, ZVTexturePyramidUsageLaplacianPyramid);
}

// Blends the front and back pyramids through the mask pyramid into the final Laplacian pyramid,
// then passes its level 0 to the post-stitch stage. This is the last step of the multiband path in
// which the two lenses are separate images.
void ZVSphericalNewRenderBuffer::multiBandPipelineLaplacian() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const std::shared_ptr<ZVAdditionKernel> kernel =
      state && state->kernels() ? state->kernels()->additionKernalCompress() : nullptr;
  const ZVTexturePyramidPtr mask = state && state->maskGenerator() ? state->maskGenerator()->maskPyramid() : nullptr;
  const platform::gpu::CommandBufferPtr blend = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (blend) blend->setLabel("compressionBuffer");
  // Made once and kept; later frames draw into the same pyramid.
  if (!finalLaplacianPyramid_) createLaplacianPyramid();
  const int64_t levels = state ? mipMapLevels(*state) : 0;
  // The step encodes nothing for pyramids that fall short of the levels, so no half-collapsed
  // blend is ever handed on.
  if (!state || !blend || !state->metalState() || !state->stitchSettings() || !state->laplacianCubeFirstLevelPipelineState() ||
      (levels > 1 && !state->laplacianCubePipelineState()) ||
      !ZVRendererStepLaplacian::cubeMapLaplacianPyramidOnCommandBuffer(
          blend, levels, frontTexturePyramid_, backTexturePyramid_, mask, finalLaplacianPyramid_,
          finalLaplacianPyramidPassDescriptors_, kernel.get(), state->laplacianCubeFirstLevelPipelineState(),
          state->laplacianCubePipelineState(), state->metalState()->vertexBufferStandard(), false)) {
    finish(noPipelineState());
    return;
  }
  // Reached only when the step reported success, so a blend that was not encoded is neither
  // committed nor listed among the frame's passes.
  blend->commit();
  fillCumulativeQuatsForIndex(ersStabilizationArrayIndex_, stabilizationParser_.get());
  if (debugExport_) blend->waitUntilCompleted();
  earlierPasses_.push_back(blend);
  const bool writer = state->providers() && state->providers()->writerProvider();
  // Sharpening depends on more than its setting: a writer, a photo and a device with little memory
  // are weighed as well.
  const bool sharpening = multibandSharpening(writer, state->stitchSettings()->useSharpening(), photoPipeline_,
                                              state->metalState()->twoGBOrLessMemoryDevice());
  // Only the finest level goes on, as the coarser ones have been collapsed into it.
  multibandPostStitch(finalLaplacianPyramid_->textureArray()[0], sharpening);
}

void ZVSphericalNewRenderBuffer::multibandPostStitch(const platform::gpu::TexturePtr& texture, bool sharpening) {
  iq8PostStitchOnInputTexture(texture, sharpening);
}

// Tone mapping needs the setting and a reason to spend the work: a photo, or a writer that takes
// the frames. With useGtm() on, video without a writer still gives false. Both the analysis and
// the projection ask here, so the conditions must not be copied and changed in one place.
bool ZVSphericalNewRenderBuffer::willRunGTM() const {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->stitchSettings() || !state->stitchSettings()->useGtm()) return false;
  return photoPipeline_ || (state->providers() && state->providers()->writerProvider());
}

// Brings the white balance and LUTs in workingPostStitchParams_ up to date, or reuses the last
// ones when the schedule says so. A fresh analysis blocks the calling thread until the GPU has
// finished, because the CPU reads the statistics. The early returns do not end the frame; they
// leave it to go on with the parameters it has.
void ZVSphericalNewRenderBuffer::iqAnalysisOnTexture(const platform::gpu::TexturePtr& texture) {
  using Schedule = ZVRendererIQAnalysisSchedule;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->stitchSettings() || !state->stitchSettings()->useIQA()) return;
  const std::shared_ptr<ZVRendererIQState>& iq = state->IQState();
  const std::shared_ptr<ZVNewIQPostStitchParams>& params = workingPostStitchParams_;
  if (!iq || !params || !sphericalImageParams_) return;
  const double now = sphericalImageParams_->currentTimeInSeconds();
  Schedule::Analysis analysis = Schedule::analysisForFrameTime(*iq, now);
  // Debug export wants a thumbnail for each frame, so a reuse is turned into a full update, and
  // the recorded time is moved to this frame as part of that.
  if (analysis == Schedule::Analysis::Reuse && debugExport_) {
    iq->updatePreviousTimeInSeconds(now);
    analysis = Schedule::Analysis::Update;
  }
  if (analysis == Schedule::Analysis::Reuse) {
    Schedule::reuseLastAnalysis(*iq, params);
  } else {
    const platform::gpu::TexturePtr thumb = params->awbThumb() ? params->awbThumb()->texture() : nullptr;
    const platform::gpu::DevicePtr device = state->metalState() ? state->metalState()->device() : nullptr;
    // Built at the first analysis that needs it and kept for later frames.
    if (!thumbnailKernel_ && state->kernels())
      thumbnailKernel_ = std::make_shared<ZVIQThumbnailKernel>(state->kernels()->device(), state->kernels()->library(),
                                                               state->kernels()->dispatchThreadsSupport());
    const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    // Without a thumbnail both sides are 0, so no buffer is made and the check below leaves the
    // function.
    const uint32_t w = thumb ? thumb->width() : 0, h = thumb ? thumb->height() : 0;
    // Eight bytes per pixel: a 90 by 60 thumbnail takes 8 * 90 * 60 = 43200 bytes. Starting with
    // size_t{8} makes the whole product size_t instead of 32-bit.
    const platform::gpu::BufferPtr statsBuffer = device && w && h ? device->newBuffer(size_t{8} * w * h) : nullptr;
    // Without a statistics buffer the frame keeps the colour it has: no white balance, no LUTs.
    if (!statsBuffer || !commandBuffer || !thumbnailKernel_) return;
    commandBuffer->setLabel("ImageQualityScaleBuffer");
    thumbnailKernel_->encodeToCommandBuffer(commandBuffer, texture, thumb, iq->awbThumbDataBuffer());
    const auto blit = commandBuffer->blitCommandEncoder();
    blit->setLabel("awbStatsBuffer blit");
    // Rows are packed without padding, 8 * w bytes each, so the copy fills the buffer exactly; for
    // 90 by 60 that is 60 rows of 720 bytes. Both this layout and the allocation above must change
    // if the thumbnail's pixel size does.
    blit->copyFromTextureToBuffer(thumb, 0, 0, {0, 0, 0}, {w, h, 1}, statsBuffer, 0, size_t{8} * w, size_t{8} * w * h);
    blit->endEncoding();
    commandBuffer->commit();
    // The update below reads statsBuffer on the CPU, and before the blit has finished it does not
    // hold this frame's statistics.
    commandBuffer->waitUntilCompleted();
    // The statistics image was drawn earlier on this queue: a failure there or here gives no
    // statistics to trust, so the last white balance holds for this frame.
    if (commandBuffer->status() != platform::gpu::CommandBufferStatus::Completed || earlierPassFailed()) {
      Schedule::reuseLastAnalysis(*iq, params);
      return;
    }
    if (debugExport_) ZVSphericalUtilities::exportPNGForMTLTexture(thumb, "awbThumb", debugOutputDirectory_);
    // The last argument is true only for UpdateWithReset; a plain Update, including one forced by
    // debug export, passes false.
    iq->updateAWBWithStatsBuffer(statsBuffer, sphericalImageParams_, params,
                                 analysis == Schedule::Analysis::UpdateWithReset);
    // Comes after the white-balance update, whose result the tone mapping analysis builds on, and
    // before the 3D LUT step that completes the parameters.
    if (willRunGTM()) iqGTMAnalysisGPUWithImageParams(sphericalImageParams_, texture);
    iq->iq3DLutAnalysisToPostStitchParams(params);
  }
  // Written only after a full update: debug export rules out the reuse branch, and the early
  // returns above skip this line.
  if (debugExport_ && !debugOutputDirectory_.empty())
    ZVSphericalUtilities::exportTextFileForString(iq->awbStatsString(), "awbStats", debugOutputDirectory_);
}

// Prepares the textures and parameters that tone mapping needs, then computes its LUT on the GPU
// from the statistics image. Leaving early is not an error for the frame: whatever LUT is held
// stays in place.
void ZVSphericalNewRenderBuffer::iqGTMAnalysisGPUWithImageParams(
    const std::shared_ptr<ZVSphericalImageParams>& imageParams, const platform::gpu::TexturePtr& texture) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->IQState() || !state->textureManager() || !workingPostStitchParams_) return;
  ZVRendererIQState& iq = *state->IQState();
  ZVTextureManager& manager = *state->textureManager();
  ZVNewIQPostStitchParams& params = *workingPostStitchParams_;
  iq.updateSkynessCorrectionWithSphericalImageParams(imageParams);
  const platform::Size size = iq.awbTextureSize();
  const auto w = static_cast<int32_t>(size.width), h = static_cast<int32_t>(size.height);
  // The signed sizes go to the parameter update, the clamped ones to the textures; a negative side
  // would otherwise wrap to a huge unsigned value, where -1 now gives 0.
  const auto uw = static_cast<uint64_t>(std::max(0, w)), uh = static_cast<uint64_t>(std::max(0, h));
  // Made once and kept until free().
  if (!params.ccDownsampled()) params.setCcDownsampled(manager.getTextureWithUsage(ZVTextureUsageHighColorThumbnail, uw, uh));
  if (!params.gtmBpCompensated())
    params.setGtmBpCompensated(manager.getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, uw, uh));
  // This one has a fixed size, independent of awbTextureSize().
  if (!params.ccLumaThumb()) params.setCcLumaThumb(manager.getTextureWithUsage(ZVTextureUsageOneChannelThumbnail, 45, 30));
  // The default is set up only when no LUT texture is held, so one from an earlier frame is not
  // overwritten here.
  if (!params.gtmLutTexture()) iq.setupDefaultGTMLutTextureInPostStitchParams(workingPostStitchParams_, manager);
  iq.updateGTMParamsWithSphericalImageParams(imageParams, w, h);
  // The analysis colour-corrects through the white-balance record.
  if (!params.awbParamsBuffer()) iq.createAWBParamsBufferForPostStitchParams(workingPostStitchParams_);
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!commandBuffer) return;
  iq.computeGTMLutOnTexture(texture, workingPostStitchParams_, commandBuffer,
                            state->metalState() ? state->metalState()->device() : nullptr);
  commandBuffer->commit();
  // Waited for so that the LUT work is over before the projection stage encodes the cube passes
  // that may use it.
  commandBuffer->waitUntilCompleted();
}
