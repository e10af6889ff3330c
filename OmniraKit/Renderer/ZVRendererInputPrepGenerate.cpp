/*
 * Turns the current frame's one or two pixel buffers into one prepared texture by encoding passes
 * on the caller's command buffer. The buffers become plane textures first; then either the lens
 * images are stitched or a single start step draws them, and stabilization and sharpening follow
 * when the options ask for them. Each stage passes its output on as the next one's input, and the
 * last output is handed to the state manager through a shared event that holds the command buffer
 * until the texture is marked ready. Working textures, pass descriptors and steps are made on
 * first use and kept in members across frames, until free() returns the textures to the pool.
 */
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepFisheyeToCube.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepLaplacian.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepEACDualTrack.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepSharpening.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepSingle.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepStabilization.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepStitchEACOverlapDualTrack.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepTwinaraFisheyeToCube.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

// Callers may pass a null error pointer; the failure then shows only in their return value.
void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error)
    *error = ZVRendererUtilities::errorWithDescription(kZVRendererInputPrepGenerateErrorDomain, code, description);
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

constexpr int64_t kFlatProjection = 9;
constexpr int64_t kEACProjection = 6;
constexpr int64_t kEACOverlapProjection = 7;

platform::simd_float4x4 identityMatrix() {
  platform::simd_float4x4 m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

// The descriptors come out in level order, so index i always draws into pyramid level i, and
// front() is the full-size level.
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
  // Runs after createTexturesFromPixelBuffer, whose first plane it replaces. If the manager has no
  // view to give, the plane made there stays in use.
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

// Steps are made lazily from stateManager_, so a step that does not exist yet picks up the new
// manager when it is first needed.
void ZVRendererInputPrepGenerate::setStateManager(std::weak_ptr<ZVRendererStateManager> manager) {
  stateManager_ = manager;
  if (stitchEACDualTrackStep_) stitchEACDualTrackStep_->setStateManager(manager);
  if (singleStep_) singleStep_->setStateManager(std::move(manager));
}

// Returns the texture to present, or null with the error set. Null without an error is also a
// valid result: a pass that only writes data files hands no texture over. The error must be empty
// on entry, because whatever it holds at the end makes the call fail.
ZVTexturePtr ZVRendererInputPrepGenerate::prepareInputOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                      platform::ErrorPtr* error) {
  // The stages below dereference the error pointer to see whether a start failed, so a caller that
  // passes none gets a local one.
  platform::ErrorPtr local;
  platform::ErrorPtr* out = error ? error : &local;
  // The manager is held for the whole call, which lets the stages below lock stateManager_ again
  // and use it without a null check.
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  const std::shared_ptr<ZVPixelBufferProvider> provider =
      manager ? manager->inputBundle()->pixelBufferProvider() : nullptr;
  const std::shared_ptr<ZVFrameData> frameData = provider ? provider->getCurrentFrameData() : nullptr;
  if (!frameData || frameData->pixelBuffers().empty()) {
    fail(out, 599, "Empty pixel buffers");
    return nullptr;
  }
  // Cleared before the remaining checks, so that a pass failing from here on cannot leave the
  // previous frame's texture as its result. A missing frame returns earlier and leaves it
  // untouched.
  preparedTexture_ = nullptr;
  const auto& buffers = frameData->pixelBuffers();
  // The count must match what the frame promises before it is matched to a layout. One buffer
  // where two are expected gives error 14, while three buffers where three are expected pass here
  // and end in error 2 below.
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
    // Both conversions have run by now; when both failed, the second buffer's error is the one
    // reported.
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

// Runs the stages in a fixed order: stitch or single start, then stabilization, then sharpening,
// then the hand-over. Flat pictures leave after the start, since the later stages work on cube
// maps. Any return before savePreparedTextureOnCommandBuffer means that no texture is handed over
// for this frame.
void ZVRendererInputPrepGenerate::processTexturesOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                 const ZVFrameData& frameData, platform::ErrorPtr* error) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  manager->processTexturesStarted();
  ZVRendererStabilizationUniforms& uniforms = stabilizationUniforms(*manager);
  // Goes ahead of every stage, because the starts and the stabilization below all write their
  // blocks for this frame into the same uniforms object.
  uniforms.beginFrame();
  const std::shared_ptr<ZVSphericalWorkingTextureState> textureState = manager->textureState();
  // Without a texture state the size is zero. The stitch path then fails with error 16.
  const platform::Size textureSize = textureState ? textureState->textureSize() : platform::Size{};
  const bool stabilize = manager->optionsState() && manager->optionsState()->useStabilization();
  const bool sharpen = manager->optionsState() && manager->optionsState()->useSharpening();
  // The image entering the later stages, and what becomes the prepared texture without them.
  platform::gpu::TexturePtr image;
  // With multiband blending and a later stage, the stitch sets only the image: it is level 0 of a
  // pyramid and has no pooled texture of its own. The result then stays null until stabilization
  // or sharpening replaces it, which is why those stages must either succeed or fail the pass.
  ZVTexturePtr result;
  const bool flat = manager->inputProjectionEqualTo(kFlatProjection);
  if (manager->inputBundle()->mediaNeedsToBeStitched()) {
    // Flat media never reach the later stages, so their blend always ends in a texture of its own
    // that can be handed over.
    if (!stitchFisheyeOnCommandBuffer(commandBuffer, *manager, frameData, (stabilize || sharpen) && !flat, &image,
                                      &result, error))
      return;
    // A data-file pass ends with the stitch step: no later stage, nothing handed over.
    if (manager->destination() && manager->destination()->fileGenerator()) return;
    if (flat) {
      preparedTexture_ = result;
      savePreparedTextureOnCommandBuffer(commandBuffer);
      return;
    }
  } else {
    // Both single-buffer starts use this step without a null check, so it has to exist before
    // either is called.
    if (!singleStep_) singleStep_ = std::make_shared<ZVRendererStepSingle>(stateManager_);
    if (flat) {
      preparedTexture_ = normalSingleBufferStart(commandBuffer, textureSize, error);
      // A flat picture of another size than the working size has nothing drawn for it: the pass
      // fails rather than hand over whatever the pooled texture held.
      if (*error) return;
      savePreparedTextureOnCommandBuffer(commandBuffer);
      return;
    }
    // Cube faces are square and take the working width; the working height matters only to flat
    // pictures.
    const uint64_t face = uint64_t(textureSize.width);
    // Made once and reused for later frames. The face size is therefore that of the first frame
    // after construction or free(), and the descriptor always belongs to the texture made beside
    // it.
    if (!stitchedCubeOutput_) {
      stitchedCubeOutput_ = manager->textureManager()->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
      stitchedCubeOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(stitchedCubeOutput_));
    }
    // An error of these starts is reported; the pipeline then abandons the pass.
    if (manager->inputProjectionEqualTo(kEACProjection))
      dualTrackEACStartOnCommandBuffer(commandBuffer, error);
    else
      sphericalSingleBufferStartOnCommandBuffer(commandBuffer, frameData, stabilize, error);
    image = gpu(stitchedCubeOutput_);
    result = stitchedCubeOutput_;
  }
  if (stabilize) {
    if (!stabilizeOnCommandBuffer(commandBuffer, *manager, frameData, image)) {
      // Without its output the pass would hand nothing over and still look finished.
      fail(error, 18, "No stabilization texture.");
      return;
    }
    // Both are replaced together: the result is what is handed over if nothing follows, the image
    // is what sharpening reads next. Sharpening thus works on the picture as it has already been
    // turned.
    result = stabilizationOutput_;
    image = gpu(stabilizationOutput_);
  }
  if (sharpen) {
    if (!sharpenOnCommandBuffer(commandBuffer, *manager, image)) {
      fail(error, 19, "No sharpening textures.");
      return;
    }
    result = sharpeningOutput_;
  }
  // With both later stages off this is the stitched cube itself. With one or both on it is the
  // output of the last one that ran.
  preparedTexture_ = result;
  savePreparedTextureOnCommandBuffer(commandBuffer);
}

// Draws the two tracks of an EAC source into the stitched cube, whose pass descriptor the caller
// must have made already.
void ZVRendererInputPrepGenerate::dualTrackEACStartOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                   platform::ErrorPtr* error) {
  if (!stitchEACDualTrackStep_) stitchEACDualTrackStep_ = std::make_shared<ZVRendererStepEACDualTrack>(stateManager_);
  // The first buffer alone decides between the two-plane and the RGB start, so both tracks must
  // have the same plane layout.
  if (firstTextureSecondPlane_)
    stitchEACDualTrackStep_->startWithTextureYTop(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                                  gpu(secondTextureFirstPlane_), gpu(secondTextureSecondPlane_),
                                                  stitchedCubeOutputPassDesc_, commandBuffer, error);
  else
    stitchEACDualTrackStep_->startWithTextureRGBTop(gpu(firstTextureFirstPlane_), gpu(secondTextureFirstPlane_),
                                                    stitchedCubeOutputPassDesc_, commandBuffer, error);
}

void ZVRendererInputPrepGenerate::sphericalSingleBufferStartOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const ZVFrameData& frameData, bool stabilizationFollows,
    platform::ErrorPtr* error) {
  // Two-plane input takes this start, which has no matrix parameter. The frame data and
  // stabilizationFollows therefore count only for single-plane input.
  if (firstTextureSecondPlane_) {
    singleStep_->startSphericalWithTextureY(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                            stitchedCubeOutputPassDesc_, commandBuffer, error);
    return;
  }
  // The start draws with a matrix of its own: the identity when the cube stabilization follows
  // (which turns the picture once), else the frame's matrix.
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  ZVRendererStabilizationUniforms& uniforms = stabilizationUniforms(*manager);
  uniforms.setStartStabilizationMatrix(stabilizationFollows ? identityMatrix() : frameData.frameStabilizationMatrix());
  singleStep_->startSphericalWithTextureRGB(gpu(firstTextureFirstPlane_), uniforms.startStabilizationBuffer(),
                                            stitchedCubeOutputPassDesc_, commandBuffer, error);
}

// Turns the cube by this frame's stabilization and draws it into a cube of its own, because a pass
// cannot sample the texture it renders into. Returns false, with nothing encoded, when that output
// cannot be had; the caller turns this into error 18.
bool ZVRendererInputPrepGenerate::stabilizeOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                           ZVRendererStateManager& manager, const ZVFrameData& frameData,
                                                           const platform::gpu::TexturePtr& image) {
  ZVRendererStabilizationUniforms& uniforms = stabilizationUniforms(manager);
  // Comes before the choice of pass below, which depends on whether there is a quaternion buffer
  // for this frame.
  uniforms.fillCumulativeQuatsForIndex(frameData.frameERSStabilizationArrayIndex(),
                                       manager.inputBundle()->ersStabilizationParser().get());
  // With ERS data the quaternions turn the picture; the matrix is then the identity.
  uniforms.setStabilizationMatrix(frameData.frameERSStabilizationArrayIndex() ? identityMatrix()
                                                                               : frameData.frameStabilizationMatrix());
  // A failed request leaves the member null, so the next frame asks the pool again instead of
  // staying without an output.
  if (!stabilizationOutput_) {
    const auto textureState = manager.textureState();
    stabilizationOutput_ = manager.textureManager()->getCubeMapTextureWithUsage(
        ZVTextureUsageStitched, textureState ? uint64_t(textureState->textureSize().width) : 0);
    stabilizationOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(stabilizationOutput_));
  }
  if (!gpu(stabilizationOutput_) || !stabilizationOutputPassDesc_) return false;
  // With quaternions the pass also needs the rolling-shutter block; without them the matrix alone
  // turns the picture.
  if (uniforms.cumulativeQuatsBuffer()) {
    // Paths whose start wrote no ERS block still hand the pass a block of this frame.
    uniforms.ensureERSUniformsForFrame(*manager.optionsState());
    ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
        commandBuffer, image, uniforms.stabilizationBuffer(), uniforms.workingERSUniformsBuffer(),
        uniforms.cumulativeQuatsBuffer(), stabilizationOutputPassDesc_, manager);
  } else {
    ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(commandBuffer, image, uniforms.stabilizationBuffer(),
                                                                     stabilizationOutputPassDesc_, manager);
  }
  return true;
}

// Draws luma, edge and dilated-edge cubes as intermediates and the sharpened picture into a fourth
// cube. The image is only read, so a stabilized or stitched cube stays as it was. Returns false
// before anything is encoded when one of the four targets is missing.
bool ZVRendererInputPrepGenerate::sharpenOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                         ZVRendererStateManager& manager,
                                                         const platform::gpu::TexturePtr& image) {
  const auto textureState = manager.textureState();
  const uint64_t face = textureState ? uint64_t(textureState->textureSize().width) : 0;
  const auto& textures = manager.textureManager();
  // Makes a texture and its descriptor as a pair and leaves an existing pair alone. The texture is
  // the test, so free() has to clear both, or a new texture would never get its descriptor.
  const auto make = [&](ZVTexturePtr& texture, platform::gpu::RenderPassDescriptorPtr& pass, ZVTextureUsage usage) {
    if (texture) return;
    texture = textures->getCubeMapTextureWithUsage(usage, face);
    pass = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(texture));
  };
  make(iqPostStitchLumaTexture_, iqPostStitchLumaTexturePassDesc_, ZVTextureUsageDerivativeOutput);
  make(iqPostStitchEdgeTexture_, iqPostStitchEdgeTexturePassDesc_, ZVTextureUsageDerivativeOutput);
  make(iqPostStitchDilatedEdgeTexture_, iqPostStitchDilatedEdgeTexturePassDesc_, ZVTextureUsageDerivativeOutput);
  make(sharpeningOutput_, sharpeningOutputPassDesc_, ZVTextureUsageStitched);
  // The descriptors are checked rather than the textures, since a pass cannot be encoded without
  // one.
  for (const auto* pass : {&iqPostStitchLumaTexturePassDesc_, &iqPostStitchEdgeTexturePassDesc_,
                           &iqPostStitchDilatedEdgeTexturePassDesc_, &sharpeningOutputPassDesc_})
    if (!*pass) return false;
  // The same object serves the version 1 fisheye start, so on that path sharpening continues with
  // the parameters the start worked on. On other paths it is made here.
  if (!workingPostStitchParams_) workingPostStitchParams_ = std::make_shared<ZVNewIQPostStitchParams>();
  // The lenses' image parameters come with the image-quality path; other sources sharpen with
  // the default ones.
  if (const auto iq = manager.IQState())
    iq->updateNewSharpenParamsWithFrontParams(
        sphericalImageParams_ ? sphericalImageParams_->inputParamsFront() : vrqpreInputParams{},
        sphericalImageParams_ ? sphericalImageParams_->inputParamsBack() : vrqpreInputParams{}, workingPostStitchParams_);
  // Encoded after the parameter update above, so that the buffers passed here are the ones
  // belonging to this frame. Without an image-quality state they hold whatever the parameters
  // object already had.
  ZVRendererStepSharpening::cubeMapSharpeningOnCommandBuffer(
      commandBuffer, image, workingPostStitchParams_->rgb2LumaParamsBuffer(), gpu(iqPostStitchLumaTexture_),
      iqPostStitchLumaTexturePassDesc_, gpu(iqPostStitchEdgeTexture_), iqPostStitchEdgeTexturePassDesc_,
      gpu(iqPostStitchDilatedEdgeTexture_), iqPostStitchDilatedEdgeTexturePassDesc_,
      workingPostStitchParams_->testNewSharpeningParamsBuffer(), sharpeningOutputPassDesc_, manager);
  return true;
}

// Made on first use with the device of the manager at hand, then kept for the life of this object;
// free() does not drop it.
ZVRendererStabilizationUniforms& ZVRendererInputPrepGenerate::stabilizationUniforms(ZVRendererStateManager& manager) {
  if (!stabilizationUniforms_)
    stabilizationUniforms_ = std::make_unique<ZVRendererStabilizationUniforms>(manager.metalState()->device());
  return *stabilizationUniforms_;
}

// Gives the texture for a flat picture. Single-plane input needs no conversion and is passed
// through without a draw, while two-plane input is drawn into an output of the working size.
ZVTexturePtr ZVRendererInputPrepGenerate::normalSingleBufferStart(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                  platform::Size textureSize, platform::ErrorPtr* error) {
  const platform::gpu::TexturePtr first = gpu(firstTextureFirstPlane_);
  if (!firstTextureSecondPlane_) {
    // A pass-through cannot scale, so the sizes must be equal: with a working size of 1920 × 1080,
    // an RGB picture of 1280 × 720 fails with error 15. Two-plane input has no such check, as its
    // draw fills a target of the right size.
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
  // The output member exists even when the start failed, so the error has to be looked at to avoid
  // handing over an undrawn texture.
  return *error ? nullptr : normalTextureOutput_;
}

// Projects both lenses into cube maps and blends them with the mask into one. stepAfter says that
// stabilization or sharpening follows, which decides where the multiband result ends up. False
// means that the error is set; true with the image and result untouched is a data-file pass.
bool ZVRendererInputPrepGenerate::stitchFisheyeOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                               ZVRendererStateManager& manager,
                                                               const ZVFrameData& frameData, bool stepAfter,
                                                               platform::gpu::TexturePtr* image, ZVTexturePtr* result,
                                                               platform::ErrorPtr* error) {
  const bool overlap = manager.inputProjectionEqualTo(kEACOverlapProjection);
  // EAC with overlap carries no fisheye lenses to project, so no calibration is asked for and the
  // version check is skipped for it.
  const auto calibration = overlap ? nullptr : manager.fisheyeCalibration();
  const auto textureState = manager.textureState();
  // A calibration of neither version has no lens buffers to stitch with.
  if (!textureState || (!overlap && (!calibration || (calibration->version() != 1 && calibration->version() != 2)))) {
    fail(error, 16, "No start stage for this source.");
    return false;
  }
  const bool multiband = manager.optionsState()->useMultiband();
  const uint64_t face = uint64_t(textureState->textureSize().width);
  const double downscale = textureState->mipMapScaleValue();
  const auto levels = static_cast<int32_t>(textureState->numberOfMipMapLevels());
  const auto& textures = manager.textureManager();
  // Multiband blending needs a pyramid for each lens. The start step draws only level 0, and the
  // Gaussian step fills the smaller levels from it later on.
  if (multiband) {
    for (auto* pyramid : {&frontTexturePyramid_, &backTexturePyramid_})
      if (!*pyramid)
        *pyramid = textures->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageGaussianPyramid, face, downscale,
                                                               levels, platform::Value());
    // An empty level array is refused as well, because the starts take the front descriptor
    // without looking.
    if (!frontTexturePyramid_ || !backTexturePyramid_ || frontTexturePyramid_->textureArray().empty()) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    // Rebuilt for each frame from the kept pyramids, so these lists always match the current
    // levels.
    frontTexturePassDescriptors_ = cubeDescriptors(*frontTexturePyramid_);
    backTexturePassDescriptors_ = cubeDescriptors(*backTexturePyramid_);
  } else {
    for (auto* texture : {&frontTexture_, &backTexture_})
      if (!*texture) *texture = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
    if (!gpu(frontTexture_) || !gpu(backTexture_)) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    // A list of one, so that the start steps can take front() as their target whether or not
    // pyramids are in use.
    frontTexturePassDescriptors_ = {ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(frontTexture_))};
    backTexturePassDescriptors_ = {ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(backTexture_))};
  }

  // A local error catches a failed start even when the caller passed no pointer, since the blend
  // must not run on lens images that were never drawn.
  platform::ErrorPtr stepError;
  if (overlap)
    dualTrackEACOverlapStartOnCommandBuffer(commandBuffer, manager, frameData, *textureState, &stepError);
  else if (calibration->version() == 1)
    stitchFramesStartIQ8OnCommandBuffer(commandBuffer, manager, frameData, &stepError);
  else
    stitchFramesStartOmbrelOnCommandBuffer(commandBuffer, &stepError);
  if (stepError) {
    if (error) *error = stepError;
    return false;
  }
  // A data-file pass exists only for what the stitch step wrote to the file: no mask, no blend,
  // nothing handed over.
  if (manager.destination() && manager.destination()->fileGenerator()) {
    // No picture exists for such a pass, and the null tells prepareInputOnCommandBuffer's caller
    // so without an error.
    preparedTexture_ = nullptr;
    return true;
  }

  // The mask passes go ahead of the blend in this command buffer, so this frame is right even
  // while the mask is not yet marked generated.
  const auto mask = manager.maskGenerator();
  if (!mask) {
    fail(error, 17, "No lens textures for stitching.");
    return false;
  }
  // The mask is kept by its generator, so its passes are normally encoded for the first frame only
  // and skipped once it counts as generated.
  if (!mask->maskGenerated() && !mask->generateMaskOnCommandBuffer(commandBuffer, error)) return false;
  const auto& maskLevels = mask->maskPyramid()->textureArray();

  // For example, with face 1024, a downscale of 2 and 4 levels, a later stage gets a pyramid of
  // 1024, 512, 256 and 128. Without one, a 1024 top texture is paired with a pyramid of 512, 256
  // and 128. The pyramid keeps the shape it was first made with until free() drops it.
  if (multiband) {
    // With a later stage the result pyramid starts at full size and its level 0 goes on;
    // otherwise a separate full-size top texture takes the result and the pyramid starts a level down.
    if (!finalLaplacianPyramid_)
      finalLaplacianPyramid_ =
          stepAfter ? textures->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageLaplacianPyramid, face, downscale,
                                                                  levels, platform::Value())
                    : textures->getCubeMapTexturePyramidWithUsage(ZVTexturePyramidUsageLaplacianPyramid,
                                                                  uint64_t(double(face) / downscale), downscale,
                                                                  levels - 1, platform::Value());
    if (!stepAfter && !finalLaplacianTopTexture_)
      finalLaplacianTopTexture_ = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
    // With a single level the separate top texture already holds the whole result, so a missing
    // pyramid is no failure in that case.
    const bool haveTargets =
        stepAfter ? finalLaplacianPyramid_ && !finalLaplacianPyramid_->textureArray().empty()
                  : gpu(finalLaplacianTopTexture_) && (levels <= 1 || finalLaplacianPyramid_);
    if (!haveTargets) {
      fail(error, 17, "No lens textures for stitching.");
      return false;
    }
    // Cleared first, or the list would grow with every frame. The top texture goes in ahead of the
    // pyramid's levels, so index 0 is the full-size target in both arrangements.
    finalLaplacianPyramidPassDescriptors_.clear();
    if (!stepAfter)
      finalLaplacianPyramidPassDescriptors_.push_back(
          ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(finalLaplacianTopTexture_)));
    if (finalLaplacianPyramid_)
      for (const auto& d : cubeDescriptors(*finalLaplacianPyramid_)) finalLaplacianPyramidPassDescriptors_.push_back(d);
    // Both lens pyramids must be filled before the Laplacian step, which takes its bands from them
    // and blends them by the mask levels.
    ZVRendererStepGaussian gaussian;
    gaussian.cubeMapGaussianPyramidOnCommandBuffer(commandBuffer, levels, frontTexturePyramid_,
                                                   frontTexturePassDescriptors_, manager);
    gaussian.cubeMapGaussianPyramidOnCommandBuffer(commandBuffer, levels, backTexturePyramid_,
                                                   backTexturePassDescriptors_, manager);
    ZVRendererStepLaplacian laplacian;
    // The last argument is true when descriptor 0 is the separate top texture and false when it is
    // the pyramid's own first level.
    laplacian.cubeMapLaplacianPyramidOnCommandBuffer(commandBuffer, levels, frontTexturePyramid_, backTexturePyramid_,
                                                     mask->maskPyramid(), finalLaplacianPyramid_,
                                                     finalLaplacianPyramidPassDescriptors_, manager, !stepAfter);
    // Only the image can be set here; the later stage supplies the texture that is handed over.
    if (stepAfter) {
      *image = finalLaplacianPyramid_->textureArray().front();
    } else {
      *image = gpu(finalLaplacianTopTexture_);
      *result = finalLaplacianTopTexture_;
    }
  } else {
    // The same member is the target of the single start in processTexturesOnCommandBuffer. A pass
    // takes only one of the two paths, so they never write it together.
    if (!stitchedCubeOutput_) {
      stitchedCubeOutput_ = textures->getCubeMapTextureWithUsage(ZVTextureUsageStitched, face);
      stitchedCubeOutputPassDesc_ = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(gpu(stitchedCubeOutput_));
    }
    // Blends the two full-size lens cubes directly, which needs no more than the first level of
    // the mask.
    ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
        commandBuffer, gpu(frontTexture_), gpu(backTexture_), maskLevels.front(), stitchedCubeOutputPassDesc_, manager);
    *image = gpu(stitchedCubeOutput_);
    *result = stitchedCubeOutput_;
  }
  return true;
}

// Start for a version 2 calibration. Two questions pick one of four forms: whether the picture has
// a second plane, and whether each lens has a buffer of its own or both sit side by side in one.
void ZVRendererInputPrepGenerate::stitchFramesStartOmbrelOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                                         platform::ErrorPtr* error) {
  if (!fisheyeToCubeStep_) fisheyeToCubeStep_ = std::make_shared<ZVRendererStepFisheyeToCube>(stateManager_);
  // Relies on stitchFisheyeOnCommandBuffer having filled both descriptor lists for this frame;
  // front() on an empty list would be undefined.
  const auto& frontPass = frontTexturePassDescriptors_.front();
  const auto& backPass = backTexturePassDescriptors_.front();
  // The second buffer's first plane stands for the buffer count, which is not passed down to this
  // method.
  const bool twoBuffers = secondTextureFirstPlane_ != nullptr;
  if (firstTextureSecondPlane_ && twoBuffers)
    fisheyeToCubeStep_->startWithTextureYFront(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                               gpu(secondTextureFirstPlane_), gpu(secondTextureSecondPlane_), frontPass,
                                               backPass, commandBuffer, error);
  else if (firstTextureSecondPlane_)
    fisheyeToCubeStep_->startWithTextureYSideBySide(gpu(firstTextureFirstPlane_), gpu(firstTextureSecondPlane_),
                                                    frontPass, backPass, commandBuffer, error);
  else if (twoBuffers)
    fisheyeToCubeStep_->startWithTextureRGBFront(gpu(firstTextureFirstPlane_), gpu(secondTextureFirstPlane_), frontPass,
                                                 backPass, commandBuffer, error);
  else
    fisheyeToCubeStep_->startWithTextureRGBSideBySide(gpu(firstTextureFirstPlane_), frontPass, backPass, commandBuffer,
                                                      error);
}

// Start for EAC with overlap: it writes a front and a back image like the fisheye starts, so the
// same mask and blend can follow.
void ZVRendererInputPrepGenerate::dualTrackEACOverlapStartOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager, const ZVFrameData& frameData,
    const ZVSphericalWorkingTextureState& textureState, platform::ErrorPtr* error) {
  if (!stitchEACOverlapDualTrackStep_)
    stitchEACOverlapDualTrackStep_ = std::make_shared<ZVRendererStepStitchEACOverlapDualTrack>(manager.shared_from_this());
  auto& step = *stitchEACOverlapDualTrackStep_;
  // The step is kept across frames, so its matrix, serializer and file index must be set again
  // before each start, or it would use those of the frame before.
  step.setIORIMatrix(frameData.frameIORIMatrix());
  step.setNadirSerializer(manager.nadirSerializer());
  step.setNadirFileFrameIndex(frameData.nadirFileFrameIndex());
  const auto& frontPass = frontTexturePassDescriptors_.front();
  const auto& backPass = backTexturePassDescriptors_.front();
  if (firstTextureSecondPlane_)
    step.startWithTextureYTop(firstTextureFirstPlane_, firstTextureSecondPlane_, secondTextureFirstPlane_,
                              secondTextureSecondPlane_, frontPass, backPass, textureState, *manager.optionsState(),
                              commandBuffer, error);
  else
    step.startWithTextureRGBTop(firstTextureFirstPlane_, secondTextureFirstPlane_, frontPass, backPass, textureState,
                                *manager.optionsState(), commandBuffer, error);
}

// Start for a version 1 calibration, and the one that brings in the lens image parameters. It
// leaves them in sphericalImageParams_, where sharpenOnCommandBuffer finds them later in the same
// pass.
void ZVRendererInputPrepGenerate::stitchFramesStartIQ8OnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager, const ZVFrameData& frameData,
    platform::ErrorPtr* error) {
  if (!twinaraFisheyeToCubeStep_)
    twinaraFisheyeToCubeStep_ = ZVRendererStepTwinaraFisheyeToCube::initWithStateManager(stateManager_);
  // Made once from the calibration provider of the input bundle and only updated from then on;
  // free() keeps it.
  if (!sphericalImageParams_)
    sphericalImageParams_ =
        ZVSphericalImageParams::initWithMetalState(manager.metalState(), manager.inputBundle()->geoCalProvider());
  // Must come before the rolling-shutter update below, which reads the exposures from these
  // parameters and would otherwise use those of the previous frame.
  sphericalImageParams_->updateImageParams(frameData.frameMetadata());
  // The rolling-shutter block gets this frame's lens exposures.
  stabilizationUniforms(manager).updateERSUniformsWithImageParams(sphericalImageParams_.get(), *manager.optionsState());
  twinaraFisheyeToCubeStep_->setWarpSerializer(manager.warpSerializer());
  const std::optional<int64_t> index = frameData.warpFileFrameIndex();
  // The step takes a 32-bit index. A value outside its range, such as -1 or 3000000000, is passed
  // as no index rather than wrapped to that of another frame.
  twinaraFisheyeToCubeStep_->setWarpFileFrameIndex(
      index && *index >= 0 && *index <= INT32_MAX ? std::optional<int>(static_cast<int>(*index)) : std::nullopt);
  if (!workingPostStitchParams_) workingPostStitchParams_ = std::make_shared<ZVNewIQPostStitchParams>();
  // The step fills the same object that sharpening reads and whose textures free() gives back.
  twinaraFisheyeToCubeStep_->setWorkingPostStitchParams(workingPostStitchParams_);
  const auto& frontPass = frontTexturePassDescriptors_.front();
  const auto& backPass = backTexturePassDescriptors_.front();
  // There is no side-by-side form here: the second buffer's planes are passed on just as
  // prepareInputOnCommandBuffer left them.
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

// Hands the prepared texture to the state manager once the GPU has drawn it. The command buffer
// signals 1 after its passes, the listener marks the texture ready and sets 2, and only then does
// the command buffer go on. Without a prepared texture nothing is encoded.
void ZVRendererInputPrepGenerate::savePreparedTextureOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer) {
  if (!preparedTexture_) return;
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  inProcessRenderTexture_ = manager->prepareRenderTextureForInputTexture(preparedTexture_);
  // One serial queue serves all frames, so the ready marks are made one at a time.
  if (!preparedTextureDispatchQueue_)
    preparedTextureDispatchQueue_ =
        platform::DispatchQueue::createSerial("com.zelvo.omnirakit.preparedTextureDispatchQueue");
  // Each frame needs a new event because the values 1 and 2 are used again every time. On an old
  // event already at 2 the wait would pass at once, before the new texture was marked.
  coordinationEvent_ = manager->metalState()->device()->newSharedEvent();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(preparedTextureDispatchQueue_);
  // The callback holds weak references because this object owns the event that holds the callback;
  // a strong one would form a cycle. The object may also be gone by the time the GPU gets there.
  std::weak_ptr<ZVRendererInputPrepGenerate> weakSelf = weak_from_this();
  std::weak_ptr<ZVRenderTexture> renderTexture = inProcessRenderTexture_;
  // The command buffer waits for the mark: its frame is handed over and its pipeline goes back
  // only once the texture is the one to present, so the next render-only pass never draws the
  // previous picture (or none) after this one was delivered.
  coordinationEvent_->notifyListener(sharedEventListener_, 1,
                                     [weakSelf, renderTexture](platform::gpu::SharedEvent& event, uint64_t) {
                                       if (const auto self = weakSelf.lock())
                                         if (const auto manager = self->stateManager_.lock())
                                           manager->markRenderTextureAsReady(renderTexture.lock());
                                       // Set even when this object or its manager no longer
                                       // exists, since the command buffer would otherwise wait for
                                       // 2 without end.
                                       event.setSignaledValue(2);
                                     });
  // The signal has to be encoded ahead of the wait, and both after the drawing passes. In the
  // reverse order the buffer would wait for a callback that its own later signal is meant to
  // trigger.
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, 2);
}

// Returns a texture to the pool only if it is marked for that and the manager still exists. The
// reference is dropped in either case, so the member is null afterwards and the next use makes a
// new texture.
void ZVRendererInputPrepGenerate::giveBack(ZVTexturePtr& texture) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (texture && texture->shouldFree() && manager) manager->textureManager()->freeTexture(texture);
  texture = nullptr;
}

// Gives back the working textures and clears their descriptors, so that the next frame builds them
// anew, at the working size then in force. The steps, the uniforms, the lens parameters and the
// post-stitch parameters object themselves are kept.
void ZVRendererInputPrepGenerate::free() {
  giveBack(firstTextureFirstPlane_);
  giveBack(firstTextureSecondPlane_);
  giveBack(secondTextureFirstPlane_);
  giveBack(secondTextureSecondPlane_);
  giveBack(preparedTexture_);
  giveBack(stitchedCubeOutput_);
  // A descriptor goes together with its texture: left behind, it would still point at a target
  // that has returned to the pool.
  stitchedCubeOutputPassDesc_ = nullptr;
  giveBack(normalTextureOutput_);
  normalTextureOutputPassDesc_ = nullptr;
  giveBack(stabilizationOutput_);
  stabilizationOutputPassDesc_ = nullptr;
  giveBack(sharpeningOutput_);
  sharpeningOutputPassDesc_ = nullptr;
  giveBack(iqPostStitchLumaTexture_);
  iqPostStitchLumaTexturePassDesc_ = nullptr;
  giveBack(iqPostStitchEdgeTexture_);
  iqPostStitchEdgeTexturePassDesc_ = nullptr;
  giveBack(iqPostStitchDilatedEdgeTexture_);
  iqPostStitchDilatedEdgeTexturePassDesc_ = nullptr;
  if (stitchEACOverlapDualTrackStep_) stitchEACOverlapDualTrackStep_->free();
  if (stitchEACDualTrackStep_) stitchEACDualTrackStep_->free();
  if (singleStep_) singleStep_->free();
  if (workingPostStitchParams_) {
    // The parameters object outlives this call, so the four pooled textures it carries are taken
    // out one by one through their getter and setter pairs.
    for (const auto& [get, set] :
         {std::pair{&ZVNewIQPostStitchParams::awbThumb, &ZVNewIQPostStitchParams::setAwbThumb},
          std::pair{&ZVNewIQPostStitchParams::ccLumaThumb, &ZVNewIQPostStitchParams::setCcLumaThumb},
          std::pair{&ZVNewIQPostStitchParams::ccDownsampled, &ZVNewIQPostStitchParams::setCcDownsampled},
          std::pair{&ZVNewIQPostStitchParams::gtmBpCompensated, &ZVNewIQPostStitchParams::setGtmBpCompensated}}) {
      // giveBack needs a variable it can clear, and it clears only this local one; the setter
      // after it removes the reference inside the parameters.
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
  // giveBack locks the manager for itself, but the pyramids are freed here directly and need it
  // too.
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  for (auto* pyramid : {&frontTexturePyramid_, &backTexturePyramid_, &finalLaplacianPyramid_}) {
    if (*pyramid && manager) manager->textureManager()->freeTexturePyramid(*pyramid);
    // The reference is dropped even without a manager, so that the next stitch makes new pyramids
    // rather than reusing these.
    pyramid->reset();
  }
  // These lists describe levels that were just given back. The stitch refills them before any
  // start reads their first entry.
  frontTexturePassDescriptors_.clear();
  backTexturePassDescriptors_.clear();
  finalLaplacianPyramidPassDescriptors_.clear();
}
