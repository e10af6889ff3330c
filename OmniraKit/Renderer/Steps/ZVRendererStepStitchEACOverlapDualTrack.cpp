/*
 * Stitches a top and a bottom EAC track into a front and a back cube map. Each start method stores
 * its textures in the step's fields and clears those of the other input form, and processing reads
 * the form back from those fields. With nadir correction off, both sides are drawn straight into
 * the caller's passes; with it on, they go into pooled cubes that the nadir step then reads. The
 * scales and orientation buffers last across frames, so new values must be set before the start
 * call of the frame that needs them.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepStitchEACOverlapDualTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"

namespace {

void fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (!error) return;
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  *error = platform::Error::make(std::string(kZVRendererStepStitchEACOverlapDualTrackErrorDomain), code,
                                 platform::Value(std::move(info)));
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& texture) { return texture ? texture->texture() : nullptr; }

// The inverse, or the identity for a matrix that has none.
platform::simd_float4x4 inverseOrIdentity(const platform::simd_float4x4& m) {
  // A matrix that can't be inverted shows up as infinities or NaN, and one such element is enough
  // to discard the whole result before it reaches the orientation buffer.
  const platform::simd_float4x4 inverse = platform::simd_inverse(m);
  for (const auto& column : inverse.columns)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(column[r])) {
        platform::simd_float4x4 identity;
        for (int i = 0; i < 4; ++i) identity.columns[i][i] = 1;
        return identity;
      }
  return inverse;
}

}  // namespace

ZVRendererStepStitchEACOverlapDualTrack::ZVRendererStepStitchEACOverlapDualTrack(
    const std::shared_ptr<ZVRendererStateManager>& stateManager)
    : stateManager_(stateManager) {
  // The initializer list has already set stateManager_, which the setter locks to reach the
  // device. With no manager or no input bundle, the scales buffer stays null.
  if (stateManager && stateManager->inputBundle()) setEACOverlapScales(stateManager->inputBundle()->eacOverlapScales());
}

void ZVRendererStepStitchEACOverlapDualTrack::setEACOverlapScales(const platform::Value& scales) {
  const platform::Value::Array* entries = scales.arrayPtr();
  if (!entries || entries->size() < 3) return;
  // The buffer is made once and then rewritten in place. The returns in this block come before any
  // value is stored, so without a device the overlap integers keep their old values too.
  if (!eacOverlapScalesBuffer_) {
    auto manager = stateManager_.lock();
    if (!manager || !manager->metalState() || !manager->metalState()->device()) return;
    eacOverlapScalesBuffer_ = manager->metalState()->device()->newBuffer(3 * sizeof(float), 0);
    if (!eacOverlapScalesBuffer_) return;
    eacOverlapScalesBuffer_->setLabel("eacOverlapScalesBuffer");
  }
  // The buffer takes exactly 12 bytes, three 4-byte floats. An input of 1.0, 0.5, 0.25, 64, 8 puts
  // the first three here and gives an overlap size of 64 and a width of 8; without the last
  // number, both integers go back to 0 even if an earlier call had set them.
  const float values[3] = {(*entries)[0].toFloat(), (*entries)[1].toFloat(), (*entries)[2].toFloat()};
  std::memcpy(eacOverlapScalesBuffer_->contents(), values, sizeof values);
  // The integers exist only in a full set of five.
  overlapSize_ = entries->size() >= 5 ? (*entries)[3].toInt32() : 0;
  overlapWidth_ = entries->size() >= 5 ? (*entries)[4].toInt32() : 0;
}

void ZVRendererStepStitchEACOverlapDualTrack::setIORIMatrix(const platform::simd_float4x4& matrix) {
  if (!ioriBuffer_) {
    auto manager = stateManager_.lock();
    if (!manager || !manager->metalState() || !manager->metalState()->device()) return;
    ioriBuffer_ = manager->metalState()->device()->newBuffer(128, 0);
    if (!ioriBuffer_) return;
    ioriBuffer_->setLabel("IORIUniformBuffer");
  }
  // A 4 by 4 matrix of 4-byte floats takes 64 bytes, hence the offset of the second copy. Both are
  // written on each call so that they always belong together.
  const platform::simd_float4x4 inverse = inverseOrIdentity(matrix);
  auto* bytes = static_cast<uint8_t*>(ioriBuffer_->contents());
  std::memcpy(bytes, &matrix, 64);
  std::memcpy(bytes + 64, &inverse, 64);
}

void ZVRendererStepStitchEACOverlapDualTrack::startWithTextureYTop(
    const ZVTexturePtr& textureYTop, const ZVTexturePtr& textureCbCrTop, const ZVTexturePtr& textureYBottom,
    const ZVTexturePtr& textureCbCrBottom, const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
    const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor, const ZVSphericalWorkingTextureState& textureState,
    const ZVRendererOptionsState& optionsState, const platform::gpu::CommandBufferPtr& commandBuffer,
    platform::ErrorPtr* error) {
  // Stored before the check, so a refused frame also replaces the previous frame's textures. The
  // RGB pair is cleared so that just one input form is held.
  textureYTop_ = textureYTop;
  textureCbCrTop_ = textureCbCrTop;
  textureYBottom_ = textureYBottom;
  textureCbCrBottom_ = textureCbCrBottom;
  textureRGBTop_.reset();
  textureRGBBottom_.reset();
  if (!textureYTop || !textureCbCrTop || !textureYBottom || !textureCbCrBottom) {
    fail(error, 1, "No YCbCr textures.");
    return;
  }
  processWithFrontPassDescriptor(frontPassDescriptor, backPassDescriptor, textureState, optionsState, commandBuffer,
                                 error);
}

void ZVRendererStepStitchEACOverlapDualTrack::startWithTextureRGBTop(
    const ZVTexturePtr& textureRGBTop, const ZVTexturePtr& textureRGBBottom,
    const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
    const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor, const ZVSphericalWorkingTextureState& textureState,
    const ZVRendererOptionsState& optionsState, const platform::gpu::CommandBufferPtr& commandBuffer,
    platform::ErrorPtr* error) {
  // Clearing the luma plane is what selects the RGB path, because processing tests textureYTop_
  // alone. A plane left over from an earlier YCbCr frame would send this one down the wrong
  // branch.
  textureYTop_.reset();
  textureCbCrTop_.reset();
  textureYBottom_.reset();
  textureCbCrBottom_.reset();
  textureRGBTop_ = textureRGBTop;
  textureRGBBottom_ = textureRGBBottom;
  if (!textureRGBTop || !textureRGBBottom) {
    fail(error, 2, "No RGB textures.");
    return;
  }
  processWithFrontPassDescriptor(frontPassDescriptor, backPassDescriptor, textureState, optionsState, commandBuffer,
                                 error);
}

void ZVRendererStepStitchEACOverlapDualTrack::processWithFrontPassDescriptor(
    const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
    const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor, const ZVSphericalWorkingTextureState& textureState,
    const ZVRendererOptionsState& optionsState, const platform::gpu::CommandBufferPtr& commandBuffer,
    platform::ErrorPtr* error) {
  const bool yCbCr = textureYTop_ != nullptr;
  if (!optionsState.nadirEnabled()) {
    dualTrackEACOverlapWithYCbCrInput(yCbCr, frontPassDescriptor, backPassDescriptor, commandBuffer);
    return;
  }
  auto manager = stateManager_.lock();
  if (!manager) return;
  if (!nadirStep_) nadirStep_ = ZVRendererStepNadir::init();
  nadirStep_->setNadirFixBuffer(manager->nadirFixBuffer());

  // Kept in a local instead of passing error on, so a failure in the nadir step is noticed even
  // when the caller gave no error argument.
  platform::ErrorPtr nadirError;
  ZVTexturePtr fix;
  // A serializer in read mode supplies the fix from its file, without the source textures. In the
  // other two branches it is passed along with the textures, and can be null there.
  if (nadirSerializer_ && nadirSerializer_->readMode()) {
    if (!nadirFileFrameIndex_) {
      fail(error, 3, "Missing nadirFileFrameIndex.");
      return;
    }
    // Frame indexes past what the file can number are read as its last frame.
    const int index = static_cast<int>(std::clamp<int64_t>(*nadirFileFrameIndex_, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
    // The clamp matters for a 64-bit index beyond int: 3000000000 becomes 2147483647, where a bare
    // cast could give a negative frame number.
    fix = nadirStep_->startWithStateManager(manager, nadirSerializer_, index, commandBuffer, &nadirError);
  } else if (yCbCr) {
    fix = nadirStep_->startWithStateManager(manager, textureYTop_, textureCbCrTop_, textureYBottom_,
                                            textureCbCrBottom_, ioriBuffer_, overlapSize_, overlapWidth_,
                                            nadirSerializer_, commandBuffer, &nadirError);
  } else {
    fix = nadirStep_->startWithStateManager(manager, textureRGBTop_, textureRGBBottom_, ioriBuffer_, overlapSize_,
                                            overlapWidth_, nadirSerializer_, commandBuffer, &nadirError);
  }
  if (nadirError) {
    if (error) *error = nadirError;
    return;
  }
  // No fix and no error is an accepted outcome while a nadir file is the destination, so that case
  // ends the frame quietly. With another destination, or none, it is reported as code 4.
  if (!fix) {
    if (error && (!manager->destination() || manager->destination()->type() != ZVRendererDestinationTypeNadirFile))
      fail(error, 4, "No nadir texture generated.");
    return;
  }
  // The cubes are kept from frame to frame until free(), so their face size is the working size at
  // the moment they were made. If either the cube or its descriptor is missing, the pair is made
  // again.
  if (!nadirFrontCubeMapTexture_ || !nadirFrontCubeMapPassDesc_) createNadirFrontTextureWithTextureState(textureState);
  if (!nadirBackCubeMapTexture_ || !nadirBackCubeMapPassDesc_) createNadirBackTextureWithTextureState(textureState);
  // The order of encoding matters: each correction pass reads a cube that this call draws, so the
  // drawing has to stand in the command buffer first.
  dualTrackEACOverlapWithYCbCrInput(yCbCr, nadirFrontCubeMapPassDesc_, nadirBackCubeMapPassDesc_, commandBuffer);
  nadirStep_->nadirCubeMapCorrectionOnCommandBuffer(commandBuffer, nadirFrontCubeMapTexture_, frontPassDescriptor, fix,
                                                    ioriBuffer_, true);
  nadirStep_->nadirCubeMapCorrectionOnCommandBuffer(commandBuffer, nadirBackCubeMapTexture_, backPassDescriptor, fix,
                                                    ioriBuffer_, false);
}

void ZVRendererStepStitchEACOverlapDualTrack::dualTrackEACOverlapWithYCbCrInput(
    bool yCbCrInput, const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
    const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor,
    const platform::gpu::CommandBufferPtr& commandBuffer) {
  auto manager = stateManager_.lock();
  if (!manager || !manager->kernels() || !manager->metalState()) return;
  const auto kernel = manager->kernels()->convertPixelFormatKernel();
  const platform::gpu::BufferPtr& quad = manager->metalState()->vertexBufferFlip();
  if (yCbCrInput) {
    const auto pipeline = manager->eacOverlapYCbCrToCubePipelineState();
    for (const bool front : {true, false})
      kernel->overlapEACEncodeToCommandBuffer(commandBuffer, front ? frontPassDescriptor : backPassDescriptor, pipeline,
                                              quad, gpu(textureYTop_), gpu(textureCbCrTop_), gpu(textureYBottom_),
                                              gpu(textureCbCrBottom_), eacOverlapScalesBuffer_, front);
  } else {
    const auto pipeline = manager->eacOverlapRgbToCubePipelineState();
    for (const bool front : {true, false})
      kernel->overlapEACEncodeToCommandBuffer(commandBuffer, front ? frontPassDescriptor : backPassDescriptor, pipeline,
                                              quad, gpu(textureRGBTop_), gpu(textureRGBBottom_),
                                              eacOverlapScalesBuffer_, front);
  }
}

void ZVRendererStepStitchEACOverlapDualTrack::createNadirCube(const ZVSphericalWorkingTextureState& textureState,
                                                              ZVTexturePtr& cube,
                                                              platform::gpu::RenderPassDescriptorPtr& pass) {
  auto manager = stateManager_.lock();
  if (!manager || !manager->textureManager()) return;
  const double width = textureState.textureSize().width;
  // A width that is zero, negative or NaN asks for size 0, because converting a negative or NaN
  // double to an unsigned integer is undefined. A width of 1920.5 is cut to 1920.
  cube = manager->textureManager()->getCubeMapTextureWithUsage(ZVTextureUsageStitched,
                                                               width > 0 ? static_cast<uint64_t>(width) : 0);
  pass = cube ? ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube->texture()) : nullptr;
}

void ZVRendererStepStitchEACOverlapDualTrack::createNadirFrontTextureWithTextureState(
    const ZVSphericalWorkingTextureState& textureState) {
  createNadirCube(textureState, nadirFrontCubeMapTexture_, nadirFrontCubeMapPassDesc_);
}

void ZVRendererStepStitchEACOverlapDualTrack::createNadirBackTextureWithTextureState(
    const ZVSphericalWorkingTextureState& textureState) {
  createNadirCube(textureState, nadirBackCubeMapTexture_, nadirBackCubeMapPassDesc_);
}

void ZVRendererStepStitchEACOverlapDualTrack::free() {
  textureYTop_.reset();
  textureCbCrTop_.reset();
  textureYBottom_.reset();
  textureCbCrBottom_.reset();
  textureRGBTop_.reset();
  textureRGBBottom_.reset();
  // The lock fails when the step outlives its manager; the cubes then lose just this reference, as
  // there is no pool to return them to.
  auto manager = stateManager_.lock();
  for (ZVTexturePtr* cube : {&nadirFrontCubeMapTexture_, &nadirBackCubeMapTexture_}) {
    if (*cube && (*cube)->shouldFree() && manager && manager->textureManager())
      manager->textureManager()->freeTexture(*cube);
    cube->reset();
  }
  // The descriptors target the textures of the cubes just given up, so they must not outlast them.
  nadirFrontCubeMapPassDesc_.reset();
  nadirBackCubeMapPassDesc_.reset();
  if (nadirStep_) nadirStep_->free();
}
