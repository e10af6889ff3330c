/*
 * Takes a frame from decoded pixel buffers to a finished picture: the buffers become textures,
 * these are converted or blended into a cube map, and the cube is drawn to a drawable or to a
 * texture that is copied for the writer. processPixelBuffersFromFrameData starts a frame,
 * processTextures picks the route, and handOver passes the cube to the output pass. Passes share
 * one command queue; earlierPasses_ holds those not yet checked until the frame ends. Methods work
 * on a snapshot of the render state taken under a mutex. finish reports the end, and free returns
 * textures to the pool.
 */
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/GLKMath.h"
#include "platform/gpu/RenderCommandEncoder.h"

namespace {

platform::ErrorPtr bufferError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, code, description);
}

platform::gpu::TexturePtr gpu(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

// Null when there is no snapshot or the snapshot has no Metal state, so callers test one pointer.
platform::gpu::DevicePtr deviceOf(const ZVRendererStateOld* state) {
  return state && state->metalState() ? state->metalState()->device() : nullptr;
}

// A buffer of `length` bytes on the snapshot's device, made once and then rewritten in place.
platform::gpu::BufferPtr ensureBuffer(platform::gpu::BufferPtr& buffer, const ZVRendererStateOld* state, size_t length,
                                      const char* label) {
  // An existing buffer is returned whatever its length, so a field has to be asked for with one
  // fixed length; ioriBuffer_, for instance, is requested with room for two matrices in both
  // places.
  if (!buffer) {
    const platform::gpu::DevicePtr device = deviceOf(state);
    if (!device) return nullptr;
    buffer = device->newBuffer(length, 0);
    if (buffer && label) buffer->setLabel(label);
  }
  return buffer;
}

const platform::simd_float4x4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

}  // namespace

// The buffer has to be owned by a shared_ptr from the start, because finish uses shared_from_this
// and the completion handlers use weak_from_this. Without a device the IORI buffer is left out
// here, and setIORIMatrix makes it once there is one.
std::shared_ptr<ZVSphericalNewRenderBuffer> ZVSphericalNewRenderBuffer::initWithState(
    std::shared_ptr<ZVRendererStateOld> state) {
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer(new ZVSphericalNewRenderBuffer(deviceOf(state.get())));
  buffer->setRenderState(state);
  buffer->setStabilizationMatrix(kIdentity);
  ensureBuffer(buffer->ioriBuffer_, state.get(), 2 * sizeof(platform::simd_float4x4), "IORIUniformBuffer");
  // Made after setRenderState, which passes the calibration on only to parameters that already
  // exist; so the provider is given here directly.
  if (state && state->metalState())
    buffer->sphericalImageParams_ = ZVSphericalImageParams::initWithMetalState(
        state->metalState(), state->providers() ? state->providers()->geoCalProvider() : nullptr);
  buffer->workingPostStitchParams_ = std::make_shared<ZVNewIQPostStitchParams>();
  return buffer;
}

// Passing the texture the field already holds frees nothing. A different one sends the old texture
// through freeTexture first; the parameter is a copy of the pointer, so clearing the field there
// does not touch it.
void ZVSphericalNewRenderBuffer::replaceTexture(ZVTexturePtr& field, ZVTexturePtr texture) {
  // A texture left from an earlier set-up would otherwise never return to its pool.
  if (field && field != texture) {
    const std::shared_ptr<ZVRendererStateOld> state = renderState();
    freeTexture(field, state ? state->textureManager().get() : nullptr);
  }
  field = std::move(texture);
}

// Readiness is withdrawn first, so even an early return leaves nothing marked for presentation.
// Without a state, a texture manager or settings no texture is taken.
void ZVSphericalNewRenderBuffer::setupForStitch() {
  setReadyToPresent_ = false;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->textureManager() || !state->stitchSettings()) return;
  ZVTextureManager& manager = *state->textureManager();
  const ZVRendererStitchSettings& settings = *state->stitchSettings();
  const uint64_t level = settings.stitchLevel();
  // Levels 3 and 4 take neither the awbThumb texture nor the writer's output texture. Level 3 is
  // the one at which warpComputeCostMap ends the frame with its seam stored.
  if (level != 3 && level != 4) {
    if (settings.mediaNeedsToBeStitched()) {
      // The thumbnail lives in the parameters behind a getter and a setter, so replaceTexture
      // cannot take it by reference; the old one is returned by hand before the new one is set.
      ZVTexturePtr previous = workingPostStitchParams_->awbThumb();
      if (previous && previous->shouldFree()) manager.freeTexture(previous);
      workingPostStitchParams_->setAwbThumb(manager.getTextureWithUsage(ZVTextureUsageHighColorThumbnail, 45, 30));
    }
    if (state->providers() && state->providers()->writerProvider()) setupWriterFinalOutputTexture();
  }
  if (settings.warpEnabled()) {
    constexpr float kBandAspectRatio = 1.0f / 14.0f;
    for (ZVTexturePyramidPtr* pyramid : {&warpOverlapArrayFront_, &warpOverlapArrayBack_}) {
      // Pyramids go back as a whole, outside replaceTexture, which handles single textures.
      // Without this a second set-up would take a new pair while the old one was still out of the
      // pool.
      if (*pyramid) manager.freeTexturePyramid(*pyramid);
      *pyramid = manager.getWarpOverlayPyramidWithWidth(2048, 1024, kBandAspectRatio);
    }
    // 1024 / 14 is 73.14, so 73 whole rows keep the band's aspect ratio at a width of 1024.
    replaceTexture(frontDerivativeOutput_, manager.getTextureWithUsage(ZVTextureUsageDerivativeOutput, 1024, 73));
    replaceTexture(backDerivativeOutput_, manager.getTextureWithUsage(ZVTextureUsageDerivativeOutput, 1024, 73));
    if (frontDerivativeOutput_ && frontDerivativeOutput_->texture())
      frontDerivativeOutput_->texture()->setLabel("frontDerivativeOutput");
    if (backDerivativeOutput_ && backDerivativeOutput_->texture())
      backDerivativeOutput_->texture()->setLabel("backDerivativeOutput");
    // The width of the texture actually received decides the sizes below; 1024 takes its place
    // when there is no texture.
    const float width =
        frontDerivativeOutput_ && frontDerivativeOutput_->texture() ? frontDerivativeOutput_->texture()->width() : 1024.0f;
    // At a width of 1024 the float product gives 148 back, the added half keeps a result just
    // under it from being cut to 147, and the integer division rounds down to a multiple of four:
    // 148 / 4 * 4 = 148.
    const auto costHeight = static_cast<uint64_t>(148.0f / width * width + 0.5f) / 4 * 4;
    replaceTexture(costMapOutputTexture_,
                   manager.getTextureWithUsage(ZVTextureUsageCostMap, static_cast<uint64_t>(width), costHeight));
    if (costMapOutputTexture_ && costMapOutputTexture_->texture())
      costMapOutputTexture_->texture()->setLabel("costMapOutputTexture");
    // Worked through for a width of 1024: half is 512, band is 512 - 6 * 512 * 0.125 = 128, and
    // the displacement map gets 128 * 0.5 + 1 = 65 rows.
    const auto half = static_cast<int64_t>(width * 0.5);
    const auto band = static_cast<int64_t>(half - 6 * half * 0.125);
    const auto displacementHeight = static_cast<uint64_t>(band * 0.5 + 1);
    replaceTexture(testDisplacementMapOutputTexture_,
                   manager.getTextureWithUsage(ZVTextureUsageWarpDisplacementMap, static_cast<uint64_t>(width),
                                               displacementHeight));
  }
}

void ZVSphericalNewRenderBuffer::setupWriterFinalOutputTexture() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->textureManager() || !state->providers()) return;
  const std::shared_ptr<ZVWriterProvider> writer = state->providers()->writerProvider();
  if (!writer) return;
  const platform::Size size = writer->pixelBufferSize();
  // The negated comparison turns NaN away together with zero and negative sizes; casting NaN or a
  // negative size to uint64_t would be undefined.
  if (!(size.width >= 1) || !(size.height >= 1)) return;
  replaceTexture(writerFinalOutputTexture_,
                 state->textureManager()->getTextureWithUsage(ZVTextureUsageFinalOutput, static_cast<uint64_t>(size.width),
                                                              static_cast<uint64_t>(size.height)));
  if (writerFinalOutputTexture_ && writerFinalOutputTexture_->texture())
    writerFinalOutputTexture_->texture()->setLabel("finalOutputTexture");
}

// Keeps one of the two uniform buffers filled and drops the other, because renderWithCommandBuffer
// chooses its pipeline by which buffer exists. A single punch wins when the state carries both
// kinds; with neither, the last uniforms stay in force.
void ZVSphericalNewRenderBuffer::updatePunchState(const std::shared_ptr<PunchState>& punchState) {
  if (!punchState) return;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (const auto& single = punchState->punchUniformContainer()) {
    const PunchUniforms record = single->punchUniforms();
    if (!ensureBuffer(punchUniformsBuffer_, state.get(), sizeof record, "PunchUniformsBuffer")) return;
    std::memcpy(punchUniformsBuffer_->contents(), &record, sizeof record);
    motionBlurPunchUniformsBuffer_ = nullptr;
  } else if (const auto& motion = punchState->motionBlurPunchUniformsContainer()) {
    const MotionBlurPunchUniforms record = motion->motionBlurPunchUniforms();
    if (!ensureBuffer(motionBlurPunchUniformsBuffer_, state.get(), sizeof record, "MotionBlurPunchUniformsBuffer"))
      return;
    // Samples beyond the count keep what the buffer held.
    auto* block = static_cast<uint8_t*>(motionBlurPunchUniformsBuffer_->contents());
    // The count bounds the copies out of the fixed arrays: -1 copies no samples, and a count above
    // kZVRendererPunchMaxSamples copies just that many, so neither array is overrun.
    const auto count = static_cast<size_t>(std::clamp<int32_t>(record.sampleCount, 0, kZVRendererPunchMaxSamples));
    std::memcpy(block + offsetof(MotionBlurPunchUniforms, fovs), record.fovs, sizeof(float) * count);
    std::memcpy(block + offsetof(MotionBlurPunchUniforms, cameraRotations), record.cameraRotations,
                sizeof(platform::simd_float4x4) * count);
    // Everything from sampleCount to the end of the struct is copied in one piece. This leans on
    // the member order: the sample arrays must stay ahead of sampleCount, or the tail would
    // overwrite them.
    const size_t tail = offsetof(MotionBlurPunchUniforms, sampleCount);
    std::memcpy(block + tail, reinterpret_cast<const uint8_t*>(&record) + tail, sizeof record - tail);
    // Dropped last, once the motion blur block is complete, since its absence switches the output
    // pass to the motion blur pipeline.
    punchUniformsBuffer_ = nullptr;
  }
}

// The matrix is held here and in the stabilization helper, so it has to be changed through this
// setter for the two to stay equal.
void ZVSphericalNewRenderBuffer::setStabilizationMatrix(const platform::simd_float4x4& m) {
  stabilizationMatrix_ = m;
  stabilization_.setStabilizationMatrix(m);
}

// Fills a buffer of two matrices back to back: the matrix at byte 0 and its inverse at byte 64,
// 128 bytes in all. The field is set first, so the matrix is remembered even when there is no
// device to make the buffer on.
void ZVSphericalNewRenderBuffer::setIORIMatrix(const platform::simd_float4x4& m) {
  IORIMatrix_ = m;
  if (!ensureBuffer(ioriBuffer_, renderState().get(), 2 * sizeof m, "IORIUniformBuffer")) return;
  // The bytes are copied between the two matrix types, which works only while their sizes agree.
  static_assert(sizeof(platform::GLKMatrix4) == sizeof(platform::simd_float4x4));
  platform::GLKMatrix4 matrix;
  std::memcpy(&matrix, &m, sizeof m);
  const platform::GLKMatrix4 inverse = platform::GLKMatrix4Invert(matrix, nullptr);
  auto* bytes = static_cast<uint8_t*>(ioriBuffer_->contents());
  std::memcpy(bytes, &matrix, sizeof matrix);
  std::memcpy(bytes + sizeof matrix, &inverse, sizeof inverse);
}

// Entries 0 to 2 are the scales bound by the overlap passes; entries 3 and 4, when given, yield
// the seam strip. With fewer than three entries the new value is stored, but the buffer and the
// edges stay as they were.
void ZVSphericalNewRenderBuffer::setEACOverlapScales(platform::Value v) {
  eacOverlapScales_ = std::move(v);
  const platform::Value::Array* entries = eacOverlapScales_.arrayPtr();
  if (!entries || entries->size() < 3) return;
  if (!ensureBuffer(eacOverlapScalesBuffer_, renderState().get(), 3 * sizeof(float), "eacOverlapScalesBuffer")) return;
  const float scales[3] = {(*entries)[0].toFloat(), (*entries)[1].toFloat(), (*entries)[2].toFloat()};
  std::memcpy(eacOverlapScalesBuffer_->contents(), scales, sizeof scales);
  // Without the size and width, or with a size or width that gives no strip, there are no edges:
  // the strip would have a negative width or wrap.
  hasOverlapEdges_ = false;
  leftEdge_ = rightEdge_ = 0;
  if (entries->size() < 5) return;
  const int64_t a = (*entries)[3].toInt64();
  const int64_t b = (*entries)[4].toInt64();
  // The quarter limit keeps the sums below inside int32_t: the largest right edge is 536870911 +
  // 268435455 + 8 = 805306374.
  if (a < 0 || b <= 0 || a > INT32_MAX / 4 || b > INT32_MAX / 4) return;
  // The strip lies round the middle of the width, with 8 added on each side. For a = 32 and b =
  // 1024 it runs from 512 - 32 - 8 = 472 to 32 + 512 + 8 = 552. A large a can still make the left
  // edge negative, which overlapEdgesErrorForTextureWidth rejects.
  leftEdge_ = static_cast<int32_t>(b / 2 - a - 8);
  rightEdge_ = static_cast<int32_t>(a + b / 2 + 8);
  hasOverlapEdges_ = true;
}

// The edges are tested against the texture in use, because setEACOverlapScales knows nothing of
// it. Edges of 472 and 552 pass for a width of 1024 and fail for 500; unset edges fail whatever
// the width.
platform::ErrorPtr ZVSphericalNewRenderBuffer::overlapEdgesErrorForTextureWidth(int64_t width) const {
  if (hasOverlapEdges_ && leftEdge_ >= 0 && rightEdge_ > leftEdge_ && rightEdge_ <= width) return nullptr;
  return bufferError(kZVSphericalNewRenderBufferInvalidOverlapEdges,
                     "EAC overlap scales give no seam strip inside the texture.");
}

// The stabilization switch is read from the current snapshot and handed to the helper; a missing
// state or missing settings count as off.
void ZVSphericalNewRenderBuffer::updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const bool on = state && state->stitchSettings() && state->stitchSettings()->useStabilization();
  stabilization_.updateERSUniformsWithImageParams(imageParams, on);
}

void ZVSphericalNewRenderBuffer::updateWorkingERSUniformWithERSUniform(const ZVERSUniform& uniform) {
  stabilization_.updateWorkingERSUniformWithERSUniform(uniform);
}

void ZVSphericalNewRenderBuffer::fillCumulativeQuatsForIndex(std::optional<int64_t> index,
                                                             const ZVERSStabilizationParser* parser) {
  stabilization_.fillCumulativeQuatsForIndex(index, parser);
}

// Entry point for a frame. The returned error covers the taking of the buffers; what goes wrong in
// the passes after that reaches the delegate through finish, so a null result does not mean that
// the frame is done or that it succeeded.
platform::ErrorPtr ZVSphericalNewRenderBuffer::processPixelBuffersFromFrameData(
    const std::shared_ptr<ZVFrameData>& frameData, bool stitched) {
  needsToBeStitched_ = stitched;
  // A frame without buffers is no error: the delegate hears of a finished frame although nothing
  // was drawn for it.
  if (!frameData || frameData->pixelBuffers().empty()) {
    finish(nullptr);
    return nullptr;
  }
  const auto& buffers = frameData->pixelBuffers();
  const size_t count = buffers.size();
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const int64_t inputProjection = state && state->stitchSettings() ? state->stitchSettings()->inputProjection() : 0;
  platform::ErrorPtr error;
  // Both buffers are wrapped even when the first one fails, and the metadata is kept only when
  // both succeed. A null buffer gives the general two-buffer error; otherwise the last buffer's
  // error goes before the first one's.
  const auto takePair = [&](int32_t first, int32_t last) {
    const platform::ErrorPtr firstError = displayPixelBuffer(buffers.front(), first);
    const platform::ErrorPtr lastError = displayPixelBuffer(buffers.back(), last);
    if (!firstError && !lastError) {
      frameMetadata_ = frameData->frameMetadata();
      return platform::ErrorPtr();
    }
    if (!buffers.front() || !buffers.back())
      return bufferError(kZVSphericalNewRenderBufferMissingPixelBuffers, "Didn't receive two pixel buffers from array.");
    return lastError ? lastError : firstError;
  };
  const auto takeSingle = [&] {
    if (!buffers.front())
      return bufferError(kZVSphericalNewRenderBufferMissingPixelBuffer, "Didn't receive pixel buffer from array.");
    return displayPixelBuffer(buffers.front(), ZVRenderBufferSlotSingle);
  };
  // The max turns a negative expected count into 0, which cannot match because count is at least 1
  // here. It also keeps a negative value from wrapping in the cast to size_t.
  if (count != static_cast<size_t>(std::max(0, frameData->expectedNumberOfPixelBuffers()))) {
    error = bufferError(kZVSphericalNewRenderBufferInvalidMediaCount, "Invalid pixel buffer array count for media.");
  } else if (count == 1) {
    error = takeSingle();
  } else if (count == 2) {
    // Unstitched pairs and projection 7 go to the top and bottom slots, other stitched pairs to
    // front and back. The slot decides which fields the textures land in, and so which start
    // method finds its input.
    const bool topBottom = !stitched || inputProjection == 7;
    error = topBottom ? takePair(ZVRenderBufferSlotTop, ZVRenderBufferSlotBottom)
                      : takePair(ZVRenderBufferSlotFront, ZVRenderBufferSlotBack);
  } else if (stitched) {
    error = bufferError(kZVSphericalNewRenderBufferInvalidStitchedCount, "Invalid pixel buffer array count for stitching.");
  } else {
    error = bufferError(kZVSphericalNewRenderBufferInvalidUnstitchedCount,
                        "Invalid pixel buffer array count for non-stitched.");
  }
  // finish returns the error it was given, so the delegate and the caller get the same one.
  if (error) return finish(error);
  processTextures();
  return nullptr;
}

// Wraps one pixel buffer as textures and files them by slot. One texture back means RGB, two mean
// luma and chroma, and the start methods later tell the formats apart by which fields are set. The
// single slot shares the front fields.
platform::ErrorPtr ZVSphericalNewRenderBuffer::displayPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                                                                  int32_t descriptor) {
  if (!pixelBuffer) return bufferError(kZVSphericalNewRenderBufferNoPixelBuffer, "No pixelBuffer");
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  ZVTexturePtr first, second;
  const platform::ErrorPtr error = ZVRendererUtilities::createTexturesFromPixelBuffer(
      pixelBuffer, state ? state->textureManager() : nullptr, &first, &second);
  if (error) return error;
  const auto label = [](const ZVTexturePtr& t, const char* text) {
    if (t && t->texture()) t->texture()->setLabel(text);
  };
  if (!second) {
    switch (descriptor) {
      case ZVRenderBufferSlotFront:
      case ZVRenderBufferSlotSingle: textureRGBFront_ = first; break;
      case ZVRenderBufferSlotBack: textureRGBBack_ = first; break;
      case ZVRenderBufferSlotTop: textureRGBTop_ = first; break;
      case ZVRenderBufferSlotBottom: textureRGBBottom_ = first; break;
      // An unknown slot stores nothing and is not reported as an error; the textures go with the
      // locals.
      default: return nullptr;
    }
    label(first, descriptor == ZVRenderBufferSlotBack ? "textureRGB Back" : "textureRGB Front");
    return nullptr;
  }
  switch (descriptor) {
    case ZVRenderBufferSlotFront:
    case ZVRenderBufferSlotSingle:
      textureYFront_ = first, textureCbCrFront_ = second;
      label(first, "textureY Front"), label(second, "textureCbCr Front");
      break;
    case ZVRenderBufferSlotBack:
      textureYBack_ = first, textureCbCrBack_ = second;
      label(first, "textureY Back"), label(second, "textureCbCr Back");
      break;
    case ZVRenderBufferSlotTop:
      textureYTop_ = first, textureCbCrTop_ = second;
      label(first, "textureY Top"), label(second, "textureCbCr Top");
      break;
    case ZVRenderBufferSlotBottom:
      textureYBottom_ = first, textureCbCrBottom_ = second;
      label(first, "textureY Bottom"), label(second, "textureCbCr Bottom");
      break;
    default: break;
  }
  return nullptr;
}

// Chooses the route for the frame. Among frames to be stitched, projection 7 is tested before the
// calibration and takes the overlap route whatever the calibration version; after it, version 2
// goes to stitchFramesStartOmbrel and anything else, a missing provider included, to
// stitchFramesStartIQ8.
void ZVSphericalNewRenderBuffer::processTextures() {
  // Cleared for the new frame, so that its first error can reach the writer through finish.
  writerTold_ = false;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (state) state->processTexturesStarted();
  const int64_t inputProjection = state && state->stitchSettings() ? state->stitchSettings()->inputProjection() : 0;
  if (!needsToBeStitched_) return inputProjection == 6 ? dualTrackEACStart() : singleBufferStart();
  if (inputProjection == 7) return dualTrackEACOverlapStart();
  const auto& calibration = state && state->providers() ? state->providers()->geoCalProvider() : nullptr;
  if (calibration && calibration->version() == 2) return stitchFramesStartOmbrel();
  stitchFramesStartIQ8();
}

// True also means that the snapshot and its providers were there, which the route methods rely on
// when they use the state without a test. On false the frame has been ended here and the caller
// just returns.
bool ZVSphericalNewRenderBuffer::checkPixelBufferProvider(const ZVRendererStateOld* state) {
  if (state && state->providers() && state->providers()->pixelBufferProvider()) return true;
  finish(bufferError(kZVSphericalNewRenderBufferNoPixelBufferProvider, "No pixel buffer provider to stitch for."));
  return false;
}

// Looks at the front fields, which the single slot fills. YCbCr needs both planes and goes before
// RGB when both kinds are set.
void ZVSphericalNewRenderBuffer::singleBufferStart() {
  if (!checkPixelBufferProvider(renderState().get())) return;
  if (textureYFront_ && textureCbCrFront_) return singleBufferWithYCbCrInput(true);
  if (textureRGBFront_) return singleBufferWithYCbCrInput(false);
  finish(bufferError(kZVSphericalNewRenderBufferMissingInputTextures, "No input textures to stitch."));
}

void ZVSphericalNewRenderBuffer::dualTrackEACStart() {
  if (!checkPixelBufferProvider(renderState().get())) return;
  if (textureYTop_ && textureCbCrTop_ && textureYBottom_ && textureCbCrBottom_) return dualTrackEACWithYCbCrInput(true);
  if (textureRGBTop_ && textureRGBBottom_) return dualTrackEACWithYCbCrInput(false);
  finish(bufferError(kZVSphericalNewRenderBufferMissingInputTextures, "No input textures to stitch."));
}

// Makes a cube and the pass descriptor that draws into it, or keeps the pair when both are there.
// They belong together: a descriptor left over after its cube was handed on still points at the
// old texture, so with either one missing both are made anew.
void ZVSphericalNewRenderBuffer::createCube(ZVTexturePtr& field, platform::gpu::RenderPassDescriptorPtr& descriptor,
                                            uint64_t usage, double faceScale) {
  if (field && descriptor) return;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->textureManager() || !state->textureState()) return;
  // The face edge is the stitch width times the scale, cut to whole texels: a width of 4096 at a
  // scale of 0.25 gives 1024.
  const auto face = static_cast<uint64_t>(state->textureState()->textureSize().width * faceScale);
  replaceTexture(field, state->textureManager()->getCubeMapTextureWithUsage(usage, face));
  // A null descriptor is how callers learn that no cube was to be had.
  descriptor = field ? ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(field->texture()) : nullptr;
}

void ZVSphericalNewRenderBuffer::createWorkingStitchedTexture() {
  createCube(workingStitchedTexture_, workingStitchedTexturePassDesc_);
}

void ZVSphericalNewRenderBuffer::createNoMultibandAdditionOutput() {
  createCube(noMultibandAdditionOutput_, noMultibandAdditionOutputPassDesc_);
}

// The pyramid counterpart of createCube. After free the descriptors are still there while the
// pyramid is gone; testing both leads to a new set that matches the new textures.
void ZVSphericalNewRenderBuffer::createPyramid(ZVTexturePyramidPtr& field,
                                               std::vector<platform::gpu::RenderPassDescriptorPtr>& descriptors,
                                               uint64_t usage) {
  if (field && !descriptors.empty()) return;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->textureManager() || !state->textureState() || !state->stitchSettings()) return;
  const ZVSphericalWorkingTextureState& texture = *state->textureState();
  if (field) state->textureManager()->freeTexturePyramid(field);
  field = state->textureManager()->getCubeMapTexturePyramidWithUsage(
      usage, static_cast<uint64_t>(texture.textureSize().width), static_cast<double>(texture.mipMapScaleValue()),
      static_cast<int32_t>(texture.numberOfMipMapLevels()), state->stitchSettings()->options());
  // Cleared before the null test, so that an empty list tells callers there is no pyramid to draw
  // into; the old descriptors would otherwise pass for valid ones.
  descriptors.clear();
  if (!field) return;
  // One descriptor per level in the same order, so index 0 here is level 0 of the pyramid.
  for (const platform::gpu::TexturePtr& level : field->textureArray())
    descriptors.push_back(ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(level));
}

void ZVSphericalNewRenderBuffer::createFrontTexturePyramid() {
  createPyramid(frontTexturePyramid_, frontTexturePyramidPassDescriptors_);
}

void ZVSphericalNewRenderBuffer::createBackTexturePyramid() {
  createPyramid(backTexturePyramid_, backTexturePyramidPassDescriptors_);
}

void ZVSphericalNewRenderBuffer::dualTrackEACOverlapStart() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  // The state is used below without a null test because this check has returned true for the very
  // same snapshot.
  if (!checkPixelBufferProvider(state.get())) return;
  // Left unset, as the branch without input returns before it is read.
  bool yCbCr;
  if (textureYTop_ && textureCbCrTop_ && textureYBottom_ && textureCbCrBottom_)
    yCbCr = true;
  else if (textureRGBTop_ && textureRGBBottom_)
    yCbCr = false;
  else
    return (void)finish(bufferError(kZVSphericalNewRenderBufferMissingInputTextures, "No input textures to stitch."));
  if (state->stitchSettings() && state->stitchSettings()->nadirEnabled()) return nadirStartWithYCbCrInput(yCbCr);
  dualTrackEACOverlapWithYCbCrInput(yCbCr);
}

// Draws the two lens views out of the same top and bottom textures, one command buffer per lens,
// then continues with the nadir correction, the multiband pyramids or the plain blend. The targets
// are level 0 of the lens pyramids, or the nadir cubes when that pass is on.
void ZVSphericalNewRenderBuffer::dualTrackEACOverlapWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const platform::gpu::RenderPipelineStatePtr& pipeline =
      yCbCr ? state->eacOverlapYCbCrToCubePipelineState() : state->eacOverlapRgbToCubePipelineState();
  const std::shared_ptr<ZVConvertPixelFormat> kernel =
      state->kernels() ? state->kernels()->convertPixelFormatKernel() : nullptr;
  createFrontTexturePyramid();
  createBackTexturePyramid();
  // With the nadir pass the lenses go into the nadir cubes, which the correction writes on.
  const bool nadir = nadirPassOn();
  if (nadir) createNadirFrontTexture(), createNadirBackTexture();
  const platform::gpu::CommandBufferPtr front = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const platform::gpu::CommandBufferPtr back = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  // The overlap passes bind this buffer, which comes into being when setEACOverlapScales gets at
  // least three entries.
  if (!eacOverlapScalesBuffer_) {
    finish(bufferError(kZVSphericalNewRenderBufferInvalidOverlapEdges, "No EAC overlap scales for the overlap source."));
    return;
  }
  if (!pipeline || !kernel || !front || !back || !state->metalState() ||
      frontTexturePyramidPassDescriptors_.empty() || backTexturePyramidPassDescriptors_.empty() ||
      (nadir && (!nadirFrontCubeMapPassDesc_ || !nadirBackCubeMapPassDesc_))) {
    finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
    return;
  }
  front->setLabel("dualTrackEACOverlapFrontCommandBuffer");
  back->setLabel("dualTrackEACOverlapBackCommandBuffer");
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferFlip();
  // Both rounds read the same textures; isFront picks the target and tells the kernel which lens
  // view to draw.
  for (const bool isFront : {true, false}) {
    const platform::gpu::CommandBufferPtr& commandBuffer = isFront ? front : back;
    const platform::gpu::RenderPassDescriptorPtr& target =
        nadir ? (isFront ? nadirFrontCubeMapPassDesc_ : nadirBackCubeMapPassDesc_)
              : (isFront ? frontTexturePyramidPassDescriptors_[0] : backTexturePyramidPassDescriptors_[0]);
    if (yCbCr)
      kernel->overlapEACEncodeToCommandBuffer(commandBuffer, target, pipeline, quad, gpu(textureYTop_),
                                              gpu(textureCbCrTop_), gpu(textureYBottom_), gpu(textureCbCrBottom_),
                                              eacOverlapScalesBuffer_, isFront);
    else
      kernel->overlapEACEncodeToCommandBuffer(commandBuffer, target, pipeline, quad, gpu(textureRGBTop_),
                                              gpu(textureRGBBottom_), eacOverlapScalesBuffer_, isFront);
  }
  // The lens passes must be committed before the blend that reads what they draw; the commit order
  // on the queue takes the place of a wait.
  front->commit();
  back->commit();
  if (debugExport_) front->waitUntilCompleted(), back->waitUntilCompleted();
  // The blend does not wait for the lens passes: where the frame ends, their status is checked.
  earlierPasses_ = {front, back};
  if (nadir) return nadirCubeMapCorrection();
  if (state->stitchSettings() && state->stitchSettings()->useMultiband()) return multiBandPipelineGaussianPyramid();
  noMultibandStitchIQ8();
}

// The whole decision in one place, free of side effects. useIQB outranks the other two; after it
// the writer decides between render and report, and stabilization whether the blend is handed over
// as it is. So (true, false, true) gives StabilizeThenRender and (false, true, true) gives
// PostStitch.
ZVNoMultibandContinuation ZVSphericalNewRenderBuffer::noMultibandContinuation(bool writer, bool useIQB,
                                                                              bool useStabilization) {
  if (useIQB) return ZVNoMultibandContinuation::PostStitch;
  if (writer)
    return useStabilization ? ZVNoMultibandContinuation::StabilizeThenRender
                            : ZVNoMultibandContinuation::HandOverBlendThenRender;
  return useStabilization ? ZVNoMultibandContinuation::StabilizeThenReport
                          : ZVNoMultibandContinuation::HandOverBlendThenReport;
}

// Blends level 0 of the two lens pyramids through level 0 of the mask into one cube, then follows
// the chosen continuation. The blend joins earlierPasses_ so that a later check finds its failure,
// since the branches that go on to render or stabilize do not wait for it here.
void ZVSphericalNewRenderBuffer::noMultibandStitchIQ8() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const bool writer = state->providers() && state->providers()->writerProvider();
  const std::shared_ptr<ZVAdditionKernel> kernel =
      state->kernels() ? state->kernels()->additionKernalCompress() : nullptr;
  const ZVTexturePyramidPtr mask = state->maskGenerator() ? state->maskGenerator()->maskPyramid() : nullptr;
  createWorkingStitchedTexture();
  createNoMultibandAdditionOutput();
  const platform::gpu::CommandBufferPtr blend = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const auto level0 = [](const ZVTexturePyramidPtr& p) {
    return p && !p->textureArray().empty() ? p->textureArray()[0] : nullptr;
  };
  if (!kernel || !blend || !state->laplacianCubeFirstLevelPipelineState() || !noMultibandAdditionOutputPassDesc_ ||
      !level0(mask) || !state->stitchSettings()) {
    finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
    return;
  }
  blend->setLabel("noMultibandCommandBuffer");
  kernel->laplacianCubeEncodeToCommandBuffer(blend, noMultibandAdditionOutputPassDesc_,
                                             state->laplacianCubeFirstLevelPipelineState(),
                                             state->metalState()->vertexBufferStandard(), level0(frontTexturePyramid_),
                                             level0(backTexturePyramid_), level0(mask));
  blend->commit();
  earlierPasses_.push_back(blend);
  fillCumulativeQuatsForIndex(ersStabilizationArrayIndex_, stabilizationParser_.get());
  const ZVRendererStitchSettings& settings = *state->stitchSettings();
  switch (noMultibandContinuation(writer, settings.useIQB(), settings.useStabilization())) {
    case ZVNoMultibandContinuation::HandOverBlendThenRender:
      // The output pass runs after the blend on the same queue; its completion checks the blend too.
      handOver(noMultibandAdditionOutput_);
      // The cube has left its field, so its descriptor goes too; the next frame then draws into a
      // new cube and not into the one being shown.
      noMultibandAdditionOutputPassDesc_ = nullptr;
      render();
      return;
    case ZVNoMultibandContinuation::HandOverBlendThenReport: {
      // No output pass follows that could check the blend later, so its result is awaited here.
      // The wait also brings the lens passes ahead of it on the queue to an end, as
      // earlierPassFailed needs.
      blend->waitUntilCompleted();
      const bool failed = blend->status() != platform::gpu::CommandBufferStatus::Completed || earlierPassFailed();
      if (debugExport_ && noMultibandAdditionOutput_)
        ZVSphericalUtilities::exportPNGForMTLTexture(noMultibandAdditionOutput_->texture(), "noMultibandAdditionOutput",
                                                     debugOutputDirectory_);
      // A failed blend is not handed over: the cube stays in its field and the ready flag stays as
      // it was.
      if (failed) return (void)finish(bufferError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
      handOver(noMultibandAdditionOutput_);
      noMultibandAdditionOutputPassDesc_ = nullptr;
      finish(nullptr);
      return;
    }
    case ZVNoMultibandContinuation::StabilizeThenRender:
    case ZVNoMultibandContinuation::StabilizeThenReport:
      stabilizeNoMultibandBlend(writer);
      return;
    case ZVNoMultibandContinuation::PostStitch: {
      blend->waitUntilCompleted();
      if (debugExport_) {
        if (noMultibandAdditionOutput_)
          ZVSphericalUtilities::exportPNGForMTLTexture(noMultibandAdditionOutput_->texture(), "noMultibandAdditionOutput",
                                                       debugOutputDirectory_);
        ZVSphericalUtilities::exportPNGForMTLTexture(level0(mask), "mask_0", debugOutputDirectory_);
      }
      // The settings are read again: the sharpening choice is the snapshot's of this moment.
      const std::shared_ptr<ZVRendererStateOld> now = renderState();
      const bool useSharpening = now && now->stitchSettings() && now->stitchSettings()->useSharpening();
      iq8PostStitchOnInputTexture(gpu(noMultibandAdditionOutput_),
                                  postStitchSharpening(writer, useSharpening, photoPipeline_));
      return;
    }
  }
}

// The common start of the two direct conversions: it looks up the kernel, makes the cube and opens
// a labelled command buffer. Null means that the frame has been ended with an error already, so
// the caller returns without calling finish. The kernel comes back through the last parameter.
platform::gpu::CommandBufferPtr ZVSphericalNewRenderBuffer::beginConversion(
    const ZVRendererStateOld& state, const platform::gpu::RenderPipelineStatePtr& pipeline, const char* label,
    std::shared_ptr<ZVConvertPixelFormat>& kernel) {
  kernel = state.kernels() ? state.kernels()->convertPixelFormatKernel() : nullptr;
  createWorkingStitchedTexture();
  platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!pipeline || !kernel || !workingStitchedTexturePassDesc_ || !commandBuffer || !state.metalState()) {
    finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
    return nullptr;
  }
  commandBuffer->setLabel(label);
  return commandBuffer;
}

// Draws one equirectangular picture into the cube, with no blend. The pipeline and the encode call
// are chosen by the same flag and have to match, since YCbCr input binds two textures and RGB
// input one.
void ZVSphericalNewRenderBuffer::singleBufferWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const platform::gpu::RenderPipelineStatePtr& pipeline =
      yCbCr ? state->erpYCbCrToCubePipelineState() : state->erpRGBToCubePipelineState();
  std::shared_ptr<ZVConvertPixelFormat> kernel;
  const platform::gpu::CommandBufferPtr commandBuffer =
      beginConversion(*state, pipeline, "singleBufferColorTransitionCommandBuffer", kernel);
  if (!commandBuffer) return;
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferStandard();
  if (yCbCr)
    kernel->encodeToCommandBuffer(commandBuffer, workingStitchedTexturePassDesc_, pipeline, quad, gpu(textureYFront_),
                                  gpu(textureCbCrFront_));
  else
    kernel->encodeToCommandBuffer(commandBuffer, workingStitchedTexturePassDesc_, pipeline, quad, gpu(textureRGBFront_),
                                  stabilizationBuffer());
  finishConversion(commandBuffer, *state);
}

// The same conversion for a top and a bottom texture, drawn with the flipped quad where
// singleBufferWithYCbCrInput uses the standard one.
void ZVSphericalNewRenderBuffer::dualTrackEACWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const platform::gpu::RenderPipelineStatePtr& pipeline =
      yCbCr ? state->eacDualTrackYCbCrToCubePipelineState() : state->eacDualTrackRgbToCubePipelineState();
  std::shared_ptr<ZVConvertPixelFormat> kernel;
  const platform::gpu::CommandBufferPtr commandBuffer =
      beginConversion(*state, pipeline, "dualTrackEACCommandBuffer", kernel);
  if (!commandBuffer) return;
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferFlip();
  if (yCbCr)
    kernel->dualTrackEACEncodeToCommandBuffer(commandBuffer, workingStitchedTexturePassDesc_, pipeline, quad,
                                              gpu(textureYTop_), gpu(textureCbCrTop_), gpu(textureYBottom_),
                                              gpu(textureCbCrBottom_));
  else
    kernel->dualTrackEACEncodeToCommandBuffer(commandBuffer, workingStitchedTexturePassDesc_, pipeline, quad,
                                              gpu(textureRGBTop_), gpu(textureRGBBottom_));
  finishConversion(commandBuffer, *state);
}

// Moves a finished or still queued cube from its field to the render texture. The field is cleared
// so that the next frame cannot draw into the cube being shown, and the ready flag is raised last,
// when the texture is in place. A pass descriptor for the cube is the caller's to drop.
void ZVSphericalNewRenderBuffer::handOver(ZVTexturePtr& field) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  setRenderTexture(ZVRenderTexture::initWithTexture(field, state ? state->textureManager() : nullptr));
  field = nullptr;
  setReadyToPresent_ = true;
}

// With a writer the conversion and the output pass share one command buffer, so the cube can be
// handed over before the GPU has drawn it: the output pass is encoded behind it and
// renderCompleted judges the two together. Without a writer no output pass is started here, and
// the cube is handed over once the conversion has completed.
void ZVSphericalNewRenderBuffer::finishConversion(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                  const ZVRendererStateOld& state) {
  if (state.providers() && state.providers()->writerProvider()) {
    handOver(workingStitchedTexture_);
    workingStitchedTexturePassDesc_ = nullptr;
    renderWithCommandBuffer(commandBuffer);
    return;
  }
  const std::weak_ptr<ZVSphericalNewRenderBuffer> weak = weak_from_this();
  // The handler can run after this method has returned, so it holds a weak pointer: waiting GPU
  // work does not keep the buffer alive, and if the buffer is gone the result is dropped. It has
  // to be added before the commit.
  commandBuffer->addCompletedHandler([weak](platform::gpu::CommandBuffer& done) {
    const auto self = weak.lock();
    if (!self) return;
    if (done.status() != platform::gpu::CommandBufferStatus::Completed) {
      self->finish(bufferError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
      return;
    }
    // Handed over before finish, so the delegate finds the texture in place and the ready flag set
    // when it hears of the frame.
    self->handOver(self->workingStitchedTexture_);
    self->workingStitchedTexturePassDesc_ = nullptr;
    self->finish(nullptr);
  });
  commandBuffer->commit();
  if (debugExport_) commandBuffer->waitUntilCompleted();
}

// The descriptor is made once and kept; from frame to frame only the target texture is set anew.
// The target is cleared to grey before drawing, and 0.65f widened to double is about 0.64999998.
void ZVSphericalNewRenderBuffer::setupRenderPassDescriptorForTexture(const platform::gpu::TexturePtr& texture) {
  if (!renderPassDescriptor_) {
    renderPassDescriptor_ = std::make_shared<platform::gpu::RenderPassDescriptor>();
    auto& attachment = renderPassDescriptor_->colorAttachments[0];
    attachment.loadAction = platform::gpu::LoadAction::Clear;
    attachment.storeAction = platform::gpu::StoreAction::Store;
    const double grey = static_cast<double>(0.65f);
    attachment.clearColor = {grey, grey, grey, 1.0};
  }
  renderPassDescriptor_->colorAttachments[0].texture = texture;
}

// The output pass: draws the render texture to the frame's target with the punch uniforms. It
// takes a command buffer that already carries earlier work, or makes its own when given null, and
// commits it itself, so the caller must not. A null result means that the pass was submitted; its
// outcome comes through renderCompleted.
platform::ErrorPtr ZVSphericalNewRenderBuffer::renderWithCommandBuffer(platform::gpu::CommandBufferPtr commandBuffer) {
  const std::shared_ptr<ZVRenderTexture> texture = renderTexture();
  if (!texture || !texture->zvTexture() || !texture->zvTexture()->texture())
    return finish(bufferError(kZVSphericalNewRenderBufferNoRenderTexture, "Doesn't have texture to render."));
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState() || !state->providers())
    return finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to render with."));
  const ZVRendererMetalState& metal = *state->metalState();

  platform::gpu::TexturePtr target;
  std::shared_ptr<ZVRendererDrawable> drawable;
  const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider> destination =
      state->providers()->renderDestinationProvider();
  // A debug run draws into the writer's texture at the stitch size even when there is a display
  // destination, so that the frame can be exported; no drawable is taken then and nothing is
  // presented.
  if (debugExport_) {
    const platform::Size size = state->textureState() ? state->textureState()->textureSize() : platform::Size{};
    const platform::gpu::TexturePtr held = writerFinalOutputTexture_ ? writerFinalOutputTexture_->texture() : nullptr;
    // A texture of another size, such as one made by setupWriterFinalOutputTexture for the
    // writer's pixel buffer, is swapped for one at the stitch size.
    if (!held || held->width() != size.width || held->height() != size.height) {
      if (state->textureManager() && size.width >= 1 && size.height >= 1) {
        replaceTexture(writerFinalOutputTexture_,
                       state->textureManager()->getTextureWithUsage(ZVTextureUsageFinalOutput,
                                                                    static_cast<uint64_t>(size.width),
                                                                    static_cast<uint64_t>(size.height)));
        if (writerFinalOutputTexture_ && writerFinalOutputTexture_->texture())
          writerFinalOutputTexture_->texture()->setLabel("finalOutputTexture");
      }
    }
    target = writerFinalOutputTexture_ ? writerFinalOutputTexture_->texture() : nullptr;
    if (!target) return finish(bufferError(kZVSphericalNewRenderBufferNoWriterTexture, "No writerFinalOutputTexture"));
  } else if (destination) {
    // Asked for once and kept in a local, because present has to act on the same drawable whose
    // texture was drawn into.
    drawable = destination->currentDrawable();
    target = drawable ? drawable->texture() : nullptr;
    if (!target)
      return finish(bufferError(kZVSphericalNewRenderBufferNoDrawableTexture, "currentDrawable doesn't have a texture"));
  } else {
    // Made here when set-up left it out or free has returned it.
    if (!writerFinalOutputTexture_) setupWriterFinalOutputTexture();
    target = writerFinalOutputTexture_ ? writerFinalOutputTexture_->texture() : nullptr;
    if (!target) return finish(bufferError(kZVSphericalNewRenderBufferNoWriterTexture, "No writerFinalOutputTexture"));
  }

  // updatePunchState leaves one of the two buffers set, and that choice selects the pipeline too.
  // With neither set, uniforms is null and the test below ends the frame.
  const bool single = punchUniformsBuffer_ != nullptr;
  const platform::gpu::BufferPtr& uniforms = single ? punchUniformsBuffer_ : motionBlurPunchUniformsBuffer_;
  const platform::gpu::RenderPipelineStatePtr& pipeline =
      single ? state->renderPipelineState() : state->motionBlurRenderPipelineState();
  // Drawing without a pipeline or its uniforms would hand on a garbage frame.
  if (!pipeline || !uniforms)
    return finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to render with."));

  setupRenderPassDescriptorForTexture(target);
  if (!commandBuffer) {
    if (!commandQueue_ || !(commandBuffer = commandQueue_->commandBuffer()))
      return finish(bufferError(kZVSphericalNewRenderBufferGPUFailed, "No command buffer to render on."));
    commandBuffer->setLabel("FinalRendererCommandBuffer");
  }
  const auto encoder = commandBuffer->renderCommandEncoder(renderPassDescriptor_.get());
  if (!encoder) return finish(bufferError(kZVSphericalNewRenderBufferGPUFailed, "No render encoder to render with."));
  const std::weak_ptr<ZVSphericalNewRenderBuffer> weak = weak_from_this();
  // Registered ahead of the commit and with a weak pointer, so a frame still on the GPU does not
  // prolong the life of this buffer.
  commandBuffer->addCompletedHandler([weak](platform::gpu::CommandBuffer& done) {
    if (const auto self = weak.lock()) self->renderCompleted(done);
  });
  encoder->setLabel("FinalRendererEncoder");
  encoder->setDepthStencilState(metal.depthState());
  encoder->setRenderPipelineState(pipeline);
  encoder->setVertexBuffer(metal.vertexBufferFlip(), 0, 0);
  encoder->setFragmentTexture(texture->zvTexture()->texture(), 0);
  encoder->setFragmentBuffer(uniforms, 0, 2);
  // Four vertices as a strip make the two triangles of one quad; the picture comes from the
  // fragment stage, which has the render texture and the punch uniforms bound.
  encoder->drawPrimitives(platform::gpu::PrimitiveType::TriangleStrip, 0, 4);
  encoder->endEncoding();
  // Presented from a completion handler and not at the commit, so that an output pass that failed
  // is not shown. The handler's copy keeps the drawable alive until then.
  if (drawable && state->providers()->renderDestinationProvider()) {
    commandBuffer->addCompletedHandler([drawable](platform::gpu::CommandBuffer& done) {
      if (done.status() == platform::gpu::CommandBufferStatus::Completed) drawable->present();
    });
  }
  commandBuffer->commit();
  return nullptr;
}

// A pass that is still running counts as failed, because anything other than Completed does. So
// call this only after a later command buffer of the same queue has finished.
bool ZVSphericalNewRenderBuffer::earlierPassFailed() const {
  // Work on one queue completes in commit order, so these have finished by now.
  for (const platform::gpu::CommandBufferPtr& pass : earlierPasses_)
    if (pass->status() != platform::gpu::CommandBufferStatus::Completed) return true;
  return false;
}

// Runs when the output pass has ended and decides how the frame closes: failure, copy for the
// writer, or plain finish. One bad pass among the earlier ones is enough to fail the frame, even
// if the output pass itself completed.
void ZVSphericalNewRenderBuffer::renderCompleted(platform::gpu::CommandBuffer& commandBuffer) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const std::shared_ptr<ZVWriterProvider> writer =
      state && state->providers() ? state->providers()->writerProvider() : nullptr;
  if (commandBuffer.status() != platform::gpu::CommandBufferStatus::Completed || earlierPassFailed()) {
    // What the texture holds is not a finished frame: neither shown nor written.
    const platform::ErrorPtr error = bufferError(kZVSphericalNewRenderBufferGPUFailed, "The render pass failed on the GPU.");
    // Set ahead of finish, which would otherwise tell the writer as well. The writer is then told
    // from the local pointer, as the delegate may already have moved this buffer on to another
    // frame.
    if (writer) writerTold_ = true;
    finish(error);
    if (writer) writer->doneWithPixelBuffer(nullptr, error);
    return;
  }
  if (debugExport_) {
    if (writerFinalOutputTexture_)
      ZVSphericalUtilities::exportPNGForMTLTexture(writerFinalOutputTexture_->texture(),
                                                   "finalEquirectangularOutputTexture", debugOutputDirectory_);
    if (renderPassDescriptor_)
      ZVSphericalUtilities::exportPNGForMTLTexture(renderPassDescriptor_->colorAttachments[0].texture,
                                                   "finalDrawableTexture", debugOutputDirectory_);
  }
  // write calls finish itself, so the frame must not be reported here as well.
  if (writer) return write();
  finish(nullptr);
}

// Copies the output texture into a pixel buffer from the writer and closes the frame. Once the
// writer is found, finish comes first and the writer second on each way out; both the writer and
// the pixel buffer are held in locals because the delegate may lend this buffer on in between.
void ZVSphericalNewRenderBuffer::write() {
  // Our devices share their memory with the processor, so the texture needs no synchronising blit.
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const std::shared_ptr<ZVWriterProvider> writer =
      state && state->providers() ? state->providers()->writerProvider() : nullptr;
  if (!writer) {
    finish(bufferError(kZVSphericalNewRenderBufferNoWriterProvider, "No writerProvider"));
    return;
  }
  const platform::gpu::TexturePtr texture = writerFinalOutputTexture_ ? writerFinalOutputTexture_->texture() : nullptr;
  if (!texture) {
    writerTold_ = true;
    const platform::ErrorPtr error = finish(bufferError(kZVSphericalNewRenderBufferNoWriterTexture, "No writerFinalOutputTexture"));
    writer->doneWithPixelBuffer(nullptr, error);
    return;
  }
  const uint32_t width = texture->width();
  const uint32_t height = texture->height();
  const platform::media::PixelBufferPtr pixelBuffer = writer->createPixelBuffer();
  if (!pixelBuffer) {
    writerTold_ = true;
    const platform::ErrorPtr error = finish(bufferError(kZVSphericalNewRenderBufferNoWriterPixelBuffer, "No writerPixelBuffer"));
    writer->doneWithPixelBuffer(nullptr, error);
    return;
  }
  // The base address may be used only between lock and unlock; the unlock below is reached whether
  // the copy ran or not.
  pixelBuffer->lockBaseAddress();
  // The copy does not scale, so the two sizes must agree exactly.
  const bool sameSize = pixelBuffer->width() == static_cast<int32_t>(width) &&
                        pixelBuffer->height() == static_cast<int32_t>(height);
  // The copy reads four bytes a pixel: a buffer of another layout would be overrun.
  const bool bgra = pixelBuffer->planeCount() == 0 && pixelBuffer->bytesPerRow() >= size_t{width} * 4 &&
                    pixelBuffer->dataSize() >= pixelBuffer->bytesPerRow() * height;
  // For 1920 by 1080 the layout test above asks for rows of at least 7680 bytes and, at that
  // pitch, 8294400 bytes of data. A mismatch or a failed getBytes leaves this false, and both end
  // in the same wrong-size error.
  bool copied = false;
  if (sameSize && bgra)
    copied = texture->getBytes(pixelBuffer->baseAddress(), pixelBuffer->bytesPerRow(),
                               platform::gpu::Region::make2D(0, 0, width, height), 0);
  pixelBuffer->unlockBaseAddress();
  if (copied) {
    finish(nullptr);
    writer->doneWithPixelBuffer(pixelBuffer, nullptr);
    return;
  }
  writerTold_ = true;
  const platform::ErrorPtr error =
      finish(bufferError(kZVSphericalNewRenderBufferWrongPixelBufferSize, "writerPixelBuffer is wrong size"));
  // The pixel buffer goes back along with the error, unlike in the earlier failures, which have
  // none to give.
  writer->doneWithPixelBuffer(pixelBuffer, error);
}

// Does for the stitched cube what handOver does, except that without a snapshot nothing moves and
// the ready flag stays as it was.
void ZVSphericalNewRenderBuffer::readyToRenderExample() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state) return;
  setRenderTexture(ZVRenderTexture::initWithTexture(workingStitchedTexture_, state->textureManager()));
  workingStitchedTexture_ = nullptr;
  setReadyToPresent_ = true;
}

// The field is cleared in either case, but the texture goes back to the pool only if shouldFree
// says so and there is a manager; otherwise just this reference is dropped.
void ZVSphericalNewRenderBuffer::freeTexture(ZVTexturePtr& texture, ZVTextureManager* manager) {
  if (texture && manager && texture->shouldFree()) manager->freeTexture(texture);
  texture = nullptr;
}

// Ends the hold on a frame's textures. The ready flag goes down first, so that nothing is marked
// presentable while its textures are on their way back to the pool. Without a manager the
// references are dropped and nothing is returned.
void ZVSphericalNewRenderBuffer::free() {
  setReadyToPresent_ = false;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  ZVTextureManager* manager = state ? state->textureManager().get() : nullptr;
  for (ZVTexturePyramidPtr* pyramid : {&frontTexturePyramid_, &backTexturePyramid_, &finalLaplacianPyramid_,
                                       &warpOverlapArrayFront_, &warpOverlapArrayBack_}) {
    if (*pyramid && manager) manager->freeTexturePyramid(*pyramid);
    *pyramid = nullptr;
  }
  for (ZVTexturePtr* texture : {&frontDerivativeOutput_, &backDerivativeOutput_, &costMapOutputTexture_})
    freeTexture(*texture, manager);
  // Not from the pool: computeDisplacementMapIntegralImageCpu makes it straight on the device, so
  // dropping the reference is enough.
  displacementMapOutputTexture_ = nullptr;
  for (ZVTexturePtr* texture : {&testDisplacementMapOutputTexture_, &noMultibandAdditionOutput_,
                                &iqPostStitchIntermediate_, &iqPostStitchIntermediateBlurred_,
                                &workingStitchedTexture_, &writerFinalOutputTexture_})
    freeTexture(*texture, manager);
  setRenderTexture(nullptr);
  if (workingPostStitchParams_) {
    ZVNewIQPostStitchParams& params = *workingPostStitchParams_;
    // freeTexture clears the variable it is given, and these are local copies; the setters below
    // are needed to clear the parameters themselves.
    ZVTexturePtr awb = params.awbThumb(), luma = params.ccLumaThumb(), down = params.ccDownsampled(),
                 gtm = params.gtmBpCompensated();
    freeTexture(awb, manager), freeTexture(luma, manager), freeTexture(down, manager), freeTexture(gtm, manager);
    params.setAwbThumb(nullptr), params.setCcLumaThumb(nullptr), params.setCcDownsampled(nullptr),
        params.setGtmBpCompensated(nullptr);
  }
  for (ZVTexturePtr* texture : {&eacStatsEstimationOutputTexture_, &textureYFront_, &textureYBack_, &textureCbCrFront_,
                                &textureCbCrBack_, &textureRGBFront_, &textureRGBBack_, &nadirFrontCubeMapTexture_,
                                &nadirBackCubeMapTexture_, &nadirFixTexture_})
    freeTexture(*texture, manager);
  frameMetadata_ = nullptr;
  // The next frame must not be judged by these passes, and the list would keep their command
  // buffers alive.
  earlierPasses_.clear();
}

// Reports the frame to the delegate, with null for success, and returns the error unchanged so
// that callers can pass it on in one statement. shared_from_this needs the shared ownership that
// initWithState sets up.
platform::ErrorPtr ZVSphericalNewRenderBuffer::finish(platform::ErrorPtr error) {
  // Taken before the delegate hears: it may lend this buffer to the next frame at once.
  std::shared_ptr<ZVWriterProvider> untold;
  // exchange sets the flag and tells whether it was set before in one step, so of several errors
  // in a frame just the first reaches the writer from here. Methods that tell the writer
  // themselves set the flag beforehand; success leaves it alone.
  if (error && !writerTold_.exchange(true)) {
    const std::shared_ptr<ZVRendererStateOld> state = renderState();
    if (state && state->providers()) untold = state->providers()->writerProvider();
  }
  if (const auto delegate = completionDelegate()) delegate->renderBuffer(shared_from_this(), error);
  if (untold) untold->doneWithPixelBuffer(nullptr, error);
  return error;
}

// Returns a copy of the pointer, so a caller keeps one consistent snapshot through its work even
// if setRenderState swaps it meanwhile.
std::shared_ptr<ZVRendererStateOld> ZVSphericalNewRenderBuffer::renderState() const {
  std::lock_guard lock(mutex_);
  return renderState_;
}

// The calibration is read before the state is moved away. The lock covers just the swap; the image
// parameters are updated outside it, so their code does not run with the mutex held.
void ZVSphericalNewRenderBuffer::setRenderState(std::shared_ptr<ZVRendererStateOld> state) {
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration =
      state && state->providers() ? state->providers()->geoCalProvider() : nullptr;
  {
    std::lock_guard lock(mutex_);
    renderState_ = std::move(state);
  }
  if (sphericalImageParams_) sphericalImageParams_->updateGeoCalProvider(std::move(calibration));
}

std::shared_ptr<ZVRenderTexture> ZVSphericalNewRenderBuffer::renderTexture() const {
  std::lock_guard lock(mutex_);
  return renderTexture_;
}

// Shares the mutex with the render state, since a completion handler can set the texture while
// another thread reads it.
void ZVSphericalNewRenderBuffer::setRenderTexture(std::shared_ptr<ZVRenderTexture> texture) {
  std::lock_guard lock(mutex_);
  renderTexture_ = std::move(texture);
}
