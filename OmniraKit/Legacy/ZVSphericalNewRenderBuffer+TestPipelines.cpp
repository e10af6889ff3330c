// A developer's shortest stitch of a dual-fisheye frame: both lenses projected, one masked blend,
// optional stabilization and the output pass, all on one command buffer, without image quality,
// multiband, warp or nadir. Nothing in the system calls it.

#include <cstring>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"

namespace {

platform::gpu::TexturePtr gpu(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

platform::gpu::TexturePtr level0(const ZVTexturePyramidPtr& pyramid) {
  return pyramid && !pyramid->textureArray().empty() ? pyramid->textureArray()[0] : nullptr;
}

platform::ErrorPtr noPipelineError() {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain,
                                                   kZVSphericalNewRenderBufferNoPipelineState,
                                                   "No pipeline state to stitch with.");
}

}  // namespace

void ZVSphericalNewRenderBuffer::limitedTestPipelineWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const std::shared_ptr<ZVFishEyeToEquirectangularKernel> kernel =
      state && state->kernels() ? state->kernels()->fishEyeToEquirectangularKernel() : nullptr;
  if (!commandBuffer || !kernel || !state->textureManager()) return (void)finish(noPipelineError());
  commandBuffer->setLabel("limitedTestPipelineCommandBuffer");
  const platform::gpu::TexturePtr frontInput = yCbCr ? gpu(textureYFront_) : gpu(textureRGBFront_);
  const bool complete = yCbCr ? textureYFront_ && textureCbCrFront_ && textureYBack_ && textureCbCrBack_
                              : textureRGBFront_ && textureRGBBack_;
  if (!complete || !frontInput)
    return (void)finish(ZVRendererUtilities::errorWithDescription(
        kZVSphericalRenderBufferErrorDomain, kZVSphericalNewRenderBufferMissingInputTextures,
        "No input textures to stitch."));
  // Kept for the image-quality chain of a later frame, at the front input's size.
  for (ZVTexturePtr* output : {&frontExposureCompensationOutputTexture_, &backExposureCompensationOutputTexture_})
    if (!*output)
      *output = state->textureManager()->getTextureWithUsage(ZVTextureUsageHighColorThumbnail, frontInput->width(),
                                                             frontInput->height());
  // `free` returns the pyramids after every frame, so the path takes them again when they are gone.
  createFrontTexturePyramid();
  createBackTexturePyramid();
  const platform::gpu::BufferPtr front = state->frontCalibrationDataBuffer();
  const platform::gpu::BufferPtr back = state->backCalibrationDataBuffer();
  if (!level0(frontTexturePyramid_) || !level0(backTexturePyramid_) || !front || !back)
    return (void)finish(noPipelineError());
  if (yCbCr) {
    kernel->encodeToCommandBuffer(commandBuffer, gpu(textureYFront_), gpu(textureCbCrFront_),
                                  level0(frontTexturePyramid_), front);
    kernel->encodeToCommandBuffer(commandBuffer, gpu(textureYBack_), gpu(textureCbCrBack_), level0(backTexturePyramid_),
                                  back);
  } else {
    kernel->encodeToCommandBuffer(commandBuffer, gpu(textureRGBFront_), level0(frontTexturePyramid_), front);
    kernel->encodeToCommandBuffer(commandBuffer, gpu(textureRGBBack_), level0(backTexturePyramid_), back);
  }
  limitedNoMultibandStitchOnCommandBuffer(commandBuffer);
}

void ZVSphericalNewRenderBuffer::limitedNoMultibandStitchOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !commandBuffer || !state->textureManager() || !state->textureState() || !state->stitchSettings())
    return (void)finish(noPipelineError());
  const bool writer = state->providers() && state->providers()->writerProvider();
  ZVTextureManager& manager = *state->textureManager();
  const platform::Size size = state->textureState()->textureSize();
  const auto width = static_cast<uint64_t>(size.width);
  const auto height = static_cast<uint64_t>(size.height);
  // The frame is a 2-D image here: a cube held from another path is not reused, and the cube's
  // pass descriptor no longer describes the field. The 2-D frames come from the RGB image pool: the
  // pool of stitched textures could hand one of them out for a cube of the same size.
  if (!workingStitchedTexture_ || workingStitchedTexture_->cubeMap())
    replaceTexture(workingStitchedTexture_, manager.getTextureWithUsage(ZVTextureUsageRGBImage, width, height));
  workingStitchedTexturePassDesc_ = nullptr;
  noMultibandAdditionOutputPassDesc_ = nullptr;
  replaceTexture(noMultibandAdditionOutput_, manager.getTextureWithUsage(ZVTextureUsageRGBImage, width, height));
  const std::shared_ptr<ZVAdditionKernel> addition =
      state->kernels() ? state->kernels()->additionKernalCompress() : nullptr;
  const ZVTexturePyramidPtr mask = state->maskGenerator() ? state->maskGenerator()->maskPyramid() : nullptr;
  if (!addition || !level0(mask) || !workingStitchedTexture_ || !noMultibandAdditionOutput_)
    return (void)finish(noPipelineError());
  addition->encodeNoMultibandToCommandBuffer(commandBuffer, level0(frontTexturePyramid_), level0(backTexturePyramid_),
                                             level0(mask), gpu(noMultibandAdditionOutput_));
  fillCumulativeQuatsForIndex(ersStabilizationArrayIndex_, stabilizationParser_.get());

  const bool stabilize = state->stitchSettings()->useStabilization();
  if (stabilize) {
    const std::shared_ptr<ZVIQPostStitchKernel> kernel = state->kernels()->iqPostStitchKernel();
    if (!kernel) return (void)finish(noPipelineError());
    if (const platform::gpu::BufferPtr& quaternions = cumulativeQuatsBuffer()) {
      const platform::gpu::BufferPtr master = state->frontCalibrationDataBuffer();
      const platform::gpu::BufferPtr slave = state->backCalibrationDataBuffer();
      if (!master || !slave) return (void)finish(noPipelineError());
      kernel->encodeStabilizationERS(
          commandBuffer, gpu(noMultibandAdditionOutput_), gpu(workingStitchedTexture_),
          {stabilizationBuffer(), workingERSUniformsBuffer(), master, slave, quaternions});
    } else {
      kernel->encodeStabilization(commandBuffer, gpu(noMultibandAdditionOutput_), gpu(workingStitchedTexture_),
                                  stabilizationBuffer());
    }
  }
  const ZVTexturePtr& frame = stabilize ? workingStitchedTexture_ : noMultibandAdditionOutput_;

  // The output passes sample a cube: the equirectangular frame is converted as a single
  // equirectangular buffer would be, behind the stitch work on the same command buffer.
  const std::shared_ptr<ZVConvertPixelFormat> convert =
      state->kernels() ? state->kernels()->convertPixelFormatKernel() : nullptr;
  createCube(limitedTestCube_, limitedTestCubePassDesc_);
  if (!identityStabilizationBuffer_ && state->metalState() && state->metalState()->device()) {
    identityStabilizationBuffer_ = state->metalState()->device()->newBuffer(sizeof(platform::simd_float4x4), 0);
    const platform::simd_float4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (identityStabilizationBuffer_) std::memcpy(identityStabilizationBuffer_->contents(), &identity, sizeof identity);
  }
  if (!convert || !state->erpRGBToCubePipelineState() || !limitedTestCubePassDesc_ || !identityStabilizationBuffer_)
    return (void)finish(noPipelineError());
  convert->encodeToCommandBuffer(commandBuffer, limitedTestCubePassDesc_, state->erpRGBToCubePipelineState(),
                                 state->metalState()->vertexBufferStandard(), gpu(frame), identityStabilizationBuffer_);

  if (writer) {
    // The output pass goes on the same command buffer too.
    handOver(limitedTestCube_);
    renderWithCommandBuffer(commandBuffer);
    return;
  }
  const ZVTexturePyramidPtr maskPyramid = mask;
  handOverWhenCompleted(commandBuffer, &ZVSphericalNewRenderBuffer::limitedTestCube_,
                        [stabilize, maskPyramid](ZVSphericalNewRenderBuffer& self, bool failed) {
                          if (failed || !stabilize || !self.debugExport_) return;
                          if (self.workingStitchedTexture_)
                            ZVSphericalUtilities::exportPNGForMTLTexture(self.workingStitchedTexture_->texture(),
                                                                         "noMultibandStitch", self.debugOutputDirectory_);
                          ZVSphericalUtilities::exportPNGForMTLTexture(level0(maskPyramid), "mask_0",
                                                                       self.debugOutputDirectory_);
                        });
  commandBuffer->commit();
  // Without stabilization the caller hears of the frame before this returns.
  if (!stabilize) commandBuffer->waitUntilCompleted();
}
