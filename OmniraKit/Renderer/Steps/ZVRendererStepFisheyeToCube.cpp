/*
 * Encodes two render passes per start, one for the front lens and one for the back. The four start
 * methods each fill one form of Inputs and pass it to the common start with their own readiness
 * flag, error code and text. That method stores the inputs, checks textures, manager and
 * calibration in that order, and derives the form from the fields that are set.
 * fishEyeToCubeWithYCbCrInput then chooses the pipeline and encodes. Every check comes before the
 * first pass, so a start that reports an error has encoded neither lens.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"

#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

// A null error pointer is allowed and just loses the report; the caller returns early either way.
void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error)
    *error = ZVRendererUtilities::errorWithDescription(kZVRendererStepFisheyeToCubeErrorDomain, code, description);
}

}  // namespace

void ZVRendererStepFisheyeToCube::startWithTextureYFront(const TexturePtr& textureYFront,
                                                         const TexturePtr& textureCbCrFront,
                                                         const TexturePtr& textureYBack,
                                                         const TexturePtr& textureCbCrBack, const PassPtr& frontPass,
                                                         const PassPtr& backPass, const CommandBufferPtr& commandBuffer,
                                                         platform::ErrorPtr* error) {
  // Inputs starts with every pointer null, and just this form's fields are filled; start relies on
  // that to tell the forms apart.
  Inputs in;
  in.yFront = textureYFront, in.cbcrFront = textureCbCrFront, in.yBack = textureYBack, in.cbcrBack = textureCbCrBack;
  // All four planes are required, so a single missing plane stops both lenses and not just the one
  // it belongs to.
  const bool ready = textureYFront && textureCbCrFront && textureYBack && textureCbCrBack;
  start(std::move(in), ready, 1, "No YCbCr textures.", frontPass, backPass, commandBuffer, error);
}

void ZVRendererStepFisheyeToCube::startWithTextureYSideBySide(const TexturePtr& textureY, const TexturePtr& textureCbCr,
                                                              const PassPtr& frontPass, const PassPtr& backPass,
                                                              const CommandBufferPtr& commandBuffer,
                                                              platform::ErrorPtr* error) {
  Inputs in;
  in.ySideBySide = textureY, in.cbcrSideBySide = textureCbCr;
  // Readiness is tested on the parameters, not on the fields of in, because in is moved from
  // within the same argument list and the order in which arguments are evaluated is not fixed.
  start(std::move(in), textureY && textureCbCr, 2, "No YCbCr sideBySide textures.", frontPass, backPass,
        commandBuffer, error);
}

void ZVRendererStepFisheyeToCube::startWithTextureRGBFront(const TexturePtr& textureRGBFront,
                                                           const TexturePtr& textureRGBBack, const PassPtr& frontPass,
                                                           const PassPtr& backPass,
                                                           const CommandBufferPtr& commandBuffer,
                                                           platform::ErrorPtr* error) {
  Inputs in;
  in.rgbFront = textureRGBFront, in.rgbBack = textureRGBBack;
  start(std::move(in), textureRGBFront && textureRGBBack, 3, "No RGB textures.", frontPass, backPass, commandBuffer,
        error);
}

void ZVRendererStepFisheyeToCube::startWithTextureRGBSideBySide(const TexturePtr& textureRGB, const PassPtr& frontPass,
                                                                const PassPtr& backPass,
                                                                const CommandBufferPtr& commandBuffer,
                                                                platform::ErrorPtr* error) {
  Inputs in;
  in.rgbSideBySide = textureRGB;
  start(std::move(in), textureRGB != nullptr, 4, "No RGB sideBySide textures.", frontPass, backPass, commandBuffer,
        error);
}

// The common path of the four forms: ready says whether the caller's textures were complete, while
// code and description are what gets reported if they were not.
void ZVRendererStepFisheyeToCube::start(Inputs inputs, bool ready, int64_t code, std::string_view description,
                                        const PassPtr& frontPass, const PassPtr& backPass,
                                        const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error) {
  // Replacing the whole struct clears the other forms, so nothing from an earlier start can affect
  // the choice below. It happens before the checks, so a failed start also drops the previous
  // textures.
  inputs_ = std::move(inputs);
  const auto manager = stateManager_.lock();
  if (!ready || !manager) return fail(error, code, description);
  // Tested before any encoding because both passes read a lens buffer from this calibration.
  const auto calibration = manager->fisheyeCalibration();
  if (!calibration || !calibration->hasLensBuffers())
    return fail(error, kZVRendererStepFisheyeToCubeNoCalibration, "No lens calibration for stitching.");
  // The form is read back from the stored fields: front luma or side-by-side luma means Y/CbCr.
  // With just rgbSideBySide set, ycbcr is false and sideBySide is true, which leads to the third
  // branch below.
  const bool ycbcr = inputs_.yFront || inputs_.ySideBySide;
  const bool sideBySide = ycbcr ? inputs_.ySideBySide != nullptr : inputs_.rgbSideBySide != nullptr;
  // Passing the locked manager by reference keeps it alive for the whole call without locking the
  // weak pointer again.
  fishEyeToCubeWithYCbCrInput(ycbcr, sideBySide, frontPass, backPass, commandBuffer, *manager);
}

void ZVRendererStepFisheyeToCube::fishEyeToCubeWithYCbCrInput(bool ycbcr, bool sideBySide, const PassPtr& frontPass,
                                                              const PassPtr& backPass,
                                                              const CommandBufferPtr& commandBuffer,
                                                              ZVRendererStateManager& manager) {
  // Kept in a member so that the accessor can return it; it stays null until a start has passed
  // all its checks.
  kernel_ = manager.kernels()->fishEyeToEquirectangularKernel();
  const auto calibration = manager.fisheyeCalibration();
  const auto& quad = manager.metalState()->vertexBufferStandard();
  const auto& frontBuffer = calibration->frontCalibrationDataBuffer();
  const auto& backBuffer = calibration->backCalibrationDataBuffer();
  const Inputs& in = inputs_;
  if (ycbcr && sideBySide) {
    // Both passes read the same image, so the lens is told apart by the calibration buffer and the
    // last argument, true for front and false for back. These two must change together with the
    // pass descriptor.
    const auto pipeline = manager.sideBySideFisheyeYCbCrToCubePipelineState();
    kernel_->encodeSideBySideToCommandBuffer(commandBuffer, frontPass, pipeline, quad, in.ySideBySide,
                                             in.cbcrSideBySide, frontBuffer, true);
    kernel_->encodeSideBySideToCommandBuffer(commandBuffer, backPass, pipeline, quad, in.ySideBySide,
                                             in.cbcrSideBySide, backBuffer, false);
  } else if (ycbcr) {
    // Each lens has its own pair of planes here, so no front or back flag is needed; textures,
    // buffer and pass must all belong to the same lens.
    const auto pipeline = manager.fisheyeYCbCrToCubePipelineState();
    kernel_->encodeToCommandBuffer(commandBuffer, frontPass, pipeline, quad, in.yFront, in.cbcrFront, frontBuffer);
    kernel_->encodeToCommandBuffer(commandBuffer, backPass, pipeline, quad, in.yBack, in.cbcrBack, backBuffer);
  } else if (sideBySide) {
    const auto pipeline = manager.sideBySideFisheyeRGBToCubePipelineState();
    kernel_->encodeSideBySideToCommandBuffer(commandBuffer, frontPass, pipeline, quad, in.rgbSideBySide, frontBuffer,
                                             true);
    kernel_->encodeSideBySideToCommandBuffer(commandBuffer, backPass, pipeline, quad, in.rgbSideBySide, backBuffer,
                                             false);
  } else {
    // Reached when no luma is set and there is no side-by-side image, which after the readiness
    // check leaves just the separate RGB pair.
    const auto pipeline = manager.fisheyeRGBToCubePipelineState();
    kernel_->encodeToCommandBuffer(commandBuffer, frontPass, pipeline, quad, in.rgbFront, frontBuffer);
    kernel_->encodeToCommandBuffer(commandBuffer, backPass, pipeline, quad, in.rgbBack, backBuffer);
  }
}

// Releases the textures of whichever form was last started. The kernel and the state manager stay,
// so the accessor still returns the last kernel.
void ZVRendererStepFisheyeToCube::free() { inputs_ = {}; }
