// The nadir shear correction of dual-track EAC frames with overlap: the offsets are searched in a
// strip read back from across the seam (or read from a nadir file), smoothed from frame to frame
// in the fix buffer, uploaded as 40 texels and applied to both lens cubes before the blend. The
// search and the fix values are the seam library's.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/foundation/SystemLog.h"
#include "platform/gpu/BlitCommandEncoder.h"

namespace {

// Finds the offsets that correct the seam at the nadir, turns them into a row of fix values and
// applies that row to both lens cubes. nadirStartWithYCbCrInput picks the source: a nadir file in
// read mode, or a GPU strip that is read back and searched. Both routes write nadirFixBuffer_, set
// nadirShiftAmount_, copy the buffer into nadirFixTexture_ and go on to the dual-track overlap
// stitch. nadirCubeMapCorrection uses the texture and the shift amount, so it must run after an
// upload. At stitch level 4 the searched route stores its offsets and ends the frame without
// stitching.
constexpr size_t kFixBufferLength = 256;
// The least a fix buffer must hold to be reused: 40 values of 2 bytes, 80 bytes. Shorter buffers
// are replaced.
constexpr size_t kFixBytes = ZVNadirPointSearch::kSampleCount * sizeof(uint16_t);

platform::ErrorPtr nadirError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, code, description);
}

platform::gpu::TexturePtr texture(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

// Rounds up to a multiple of 256: 80 bytes become 256, 256 stays 256, and 400 becomes 512.
size_t rowPitch(size_t bytes) { return (bytes + 255) / 256 * 256; }

// Blocks the calling thread until the GPU is done, so the CPU may then read or rewrite the buffers
// involved. Encoders must have ended, and the pointer must not be null.
bool completed(const platform::gpu::CommandBufferPtr& commandBuffer) {
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  return commandBuffer->status() == platform::gpu::CommandBufferStatus::Completed;
}

}  // namespace

// The setting alone is not enough: without a fix texture there is nothing for the correction to
// sample.
bool ZVSphericalNewRenderBuffer::nadirPassOn() const {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  return state && state->stitchSettings() && state->stitchSettings()->nadirEnabled() && nadirFixTexture_;
}

// The cube is the input of the correction, not its result: nadirCubeMapCorrection samples it and
// renders into the first front pyramid level. The back cube is used the same way.
void ZVSphericalNewRenderBuffer::createNadirFrontTexture() {
  createCube(nadirFrontCubeMapTexture_, nadirFrontCubeMapPassDesc_);
}

void ZVSphericalNewRenderBuffer::createNadirBackTexture() {
  createCube(nadirBackCubeMapTexture_, nadirBackCubeMapPassDesc_);
}

// The writer gets neither a pixel buffer nor an error: the frame succeeded but has no image, only
// stored offsets.
void ZVSphericalNewRenderBuffer::finishDataFileFrame() {
  finish(nullptr);
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (state && state->providers())
    if (const std::shared_ptr<ZVWriterProvider> writer = state->providers()->writerProvider())
      writer->doneWithPixelBuffer(nullptr, nullptr);
}

void ZVSphericalNewRenderBuffer::nadirStartWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  // Starts from the buffer the state holds, so that a searched frame is blended with the values
  // already in it. A null buffer is allowed; the processing methods allocate one.
  nadirFixBuffer_ = state ? state->nadirFixBuffer() : nullptr;
  // A serializer that is not in read mode falls through to the search, which adds its offsets to
  // it at stitch level 4.
  if (nadirSerializer_ && nadirSerializer_->readMode()) {
    // A frame the file has no index for is shown uncorrected rather than never finished.
    if (!nadirFileFrameIndex_) return dualTrackEACOverlapWithYCbCrInput(yCbCr);
    return nadirStartWithSerializer(nadirSerializer_, *nadirFileFrameIndex_, yCbCr);
  }
  dualTrackEACOverlapSheerCalculationWithYCbCrInput(yCbCr);
}

// Renders the overlap of top and bottom images into a strip, waits for it, and searches the copy
// on the CPU. A failure on the way ends the frame through finish().
void ZVSphericalNewRenderBuffer::dualTrackEACOverlapSheerCalculationWithYCbCrInput(bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState())
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  const platform::gpu::TexturePtr bottom = texture(yCbCr ? textureYBottom_ : textureRGBBottom_);
  const std::shared_ptr<ZVNadirKernel> kernel = state->kernels() ? state->kernels()->nadirKernel() : nullptr;
  if (!bottom || !kernel || !commandQueue_ || !state->metalState() || !state->textureManager())
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  // Checked before the strip is sized: the difference of the edges is cast to unsigned, where a
  // negative value would become huge.
  if (const platform::ErrorPtr error = overlapEdgesErrorForTextureWidth(bottom->width())) return (void)finish(error);
  // The strip is as wide as the overlap and as high as the input, so its rows match source rows.
  // It is kept in the member and not requested again while set.
  if (!sheerTexture_)
    sheerTexture_ = state->textureManager()->getTextureWithUsage(
        ZVTextureUsageRGBImage, static_cast<uint64_t>(rightEdge_ - leftEdge_), bottom->height());
  const platform::gpu::TexturePtr strip = texture(sheerTexture_);
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_->commandBuffer();
  if (!strip || !commandBuffer)
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  commandBuffer->setLabel("sheerCommandBuffer");

  // The kernel takes the edges as fractions of the input width: an edge at 1000 in a texture 4000
  // wide is 0.25.
  const float leftNormal = static_cast<float>(leftEdge_) / static_cast<float>(bottom->width());
  const float rightNormal = static_cast<float>(rightEdge_) / static_cast<float>(bottom->width());
  if (yCbCr)
    kernel->encodeToCommandBuffer(commandBuffer, texture(textureYTop_), texture(textureCbCrTop_), bottom,
                                  texture(textureCbCrBottom_), strip, ioriBuffer_, leftNormal, rightNormal);
  else
    kernel->encodeToCommandBuffer(commandBuffer, texture(textureRGBTop_), bottom, strip, ioriBuffer_, leftNormal,
                                  rightNormal);

  const uint32_t width = strip->width(), height = strip->height();
  // The copied rows are padded: a strip 100 pixels wide has 400 bytes of pixels per row but a
  // pitch of 512.
  const size_t bytesPerRow = rowPitch(size_t{width} * 4);
  const platform::gpu::BufferPtr readBack = state->metalState()->device()->newBuffer(bytesPerRow * height, 0);
  if (!readBack)
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  // Encoded behind the strip pass in the same command buffer, so the copy sees the finished strip.
  const auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTextureToBuffer(strip, 0, 0, {0, 0, 0}, {width, height, 1}, readBack, 0, bytesPerRow,
                                readBack->length());
  blit->endEncoding();
  // The wait cannot be dropped: the search below reads the copied bytes on this thread.
  if (!completed(commandBuffer)) {
    // At the nadir data-file level the writer hears here; otherwise the frame's end tells it.
    const auto writer = state->stitchSettings() && state->stitchSettings()->stitchLevel() == 4 && state->providers()
                            ? state->providers()->writerProvider()
                            : nullptr;
    // Set before finish() because the writer is told separately below, with the error that
    // finish() returns.
    if (writer) writerTold_ = true;
    const platform::ErrorPtr error = finish(nadirError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
    if (writer) writer->doneWithPixelBuffer(nullptr, error);
    return;
  }

  // The strip is only a view: readBack owns the bytes and must outlive the search. The pitch is
  // passed beside the width because rows end in padding.
  const ZVNadirPointSearch::Strip read{
      std::span<const uint8_t>(static_cast<const uint8_t*>(readBack->contents()), readBack->length()),
      static_cast<int>(width), static_cast<int>(height), 4, static_cast<int>(bytesPerRow)};
  // The samples are used by reference from here on, so the record must not be replaced until they
  // have been processed.
  nadirPointRecord_ = ZVNadirPointSearch::processStrip(read);
  const auto& samples = nadirPointRecord_.samples;

  if (state->stitchSettings() && state->stitchSettings()->stitchLevel() == 4) {
    // Writing the nadir data file: the frame ends with its offsets stored.
    if (nadirSerializer_ && !nadirSerializer_->readMode()) {
      std::array<uint32_t, ZVNadirPointSearch::kSampleCount> offsets{};
      // The file holds unsigned values, so a negative offset is stored as 0: -3 becomes 0, 7 stays
      // 7. Without the clamp, -3 would wrap to a huge number.
      for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = static_cast<uint32_t>(std::max(0, samples[i]));
      // The height goes with the offsets because a reader divides the search range by it to get
      // the shift amount.
      nadirSerializer_->setSourceHeight(height);
      nadirSerializer_->addNadirOffsetsArray(offsets);
    }
    // Also reached when no serializer is open for writing; the frame then ends with nothing
    // stored.
    return finishDataFileFrame();
  }
  // The search range as a fraction of the strip height; a range of 60 over 1200 rows would give
  // 0.05. It must be set before the stitch goes on, since the correction passes it to the kernel.
  nadirShiftAmount_ = static_cast<float>(ZVNadirPointSearch::kSearchRange) / static_cast<float>(height);
  oldProcessNadirOffsets(samples, yCbCr);
}

// Copies the first 40 values of the fix buffer into a texture of 40 by 1 and waits, so a failed
// copy is known before the stitch starts. The caller must have checked the state and the fix
// buffer, and bytesPerRow must cover the 80 bytes read but not exceed the buffer.
bool ZVSphericalNewRenderBuffer::uploadNadirFix(size_t bytesPerRow) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!nadirFixTexture_ && state->textureManager())
    nadirFixTexture_ = state->textureManager()->getTextureWithUsage(ZVTextureUsageNadirStrip,
                                                                    ZVNadirPointSearch::kSampleCount, 1);
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!texture(nadirFixTexture_) || !commandBuffer) return false;
  commandBuffer->setLabel("nadirFixCommandBuffer");
  const auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromBuffer(nadirFixBuffer_, 0, bytesPerRow, bytesPerRow, {ZVNadirPointSearch::kSampleCount, 1, 1},
                       texture(nadirFixTexture_), 0, 0, {0, 0, 0});
  blit->endEncoding();
  return completed(commandBuffer);
}

// Handles searched offsets. An existing buffer is updated in place, which makes its old values the
// history for the smoothing; a new one has no history and is filled directly.
void ZVSphericalNewRenderBuffer::oldProcessNadirOffsets(std::span<const int32_t> offsets, bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState())
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  // A buffer too short for the 40 values cannot carry the smoothing: start a new one.
  const bool existed = nadirFixBuffer_ && nadirFixBuffer_->length() >= kFixBytes;
  // The flag is taken before this allocation; tested afterwards, a new buffer would pass for one
  // with history.
  if (!existed) nadirFixBuffer_ = state->metalState()->device()->newBuffer(kFixBufferLength, 0);
  if (!nadirFixBuffer_ || offsets.size() < static_cast<size_t>(ZVNadirPointSearch::kSampleCount))
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  const std::span<uint16_t> fix(static_cast<uint16_t*>(nadirFixBuffer_->contents()), ZVNadirPointSearch::kSampleCount);
  if (existed) {
    ZVNadirPointSearch::processNadirOffsetsUInt(fix, offsets);
  } else {
    // The first searched frame takes its offsets unblended.
    std::array<float, ZVNadirPointSearch::kSampleCount> shares{};
    // Exactly 40 values are read, which the size check above guarantees; further offsets are
    // ignored.
    std::transform(offsets.begin(), offsets.begin() + ZVNadirPointSearch::kSampleCount, shares.begin(),
                   [](int32_t v) { return static_cast<float>(v); });
    ZVNadirPointSearch::processNadirOffsetsFloat(fix, shares, ZVNadirPointSearch::kSearchRange);
  }
  // A reused buffer may be shorter or longer than 256 bytes: one of 80 uploads 80, one of 1024
  // uploads 256.
  if (!uploadNadirFix(std::min(nadirFixBuffer_->length(), kFixBufferLength)))
    return (void)finish(nadirError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
  // Handed out only after a successful upload. The file route makes no such call.
  if (const auto delegate = completionDelegate()) delegate->nadirFixBuffer(nadirFixBuffer_);
  dualTrackEACOverlapWithYCbCrInput(yCbCr);
}

// Takes the offsets from the file. Unusable data does not end the frame: it is logged and the
// stitch continues with a shift of zero.
void ZVSphericalNewRenderBuffer::nadirStartWithSerializer(const std::shared_ptr<ZVNadirSerializer>& serializer,
                                                          int64_t frameIndex, bool yCbCr) {
  const uint32_t count = serializer ? serializer->sampleCount() : 0;
  const uint32_t range = serializer ? serializer->searchRange() : 0;
  const uint32_t sourceHeight = serializer ? serializer->sourceHeight() : 0;
  // The samples the file holds bound the count, so the array below is no larger than the file.
  std::vector<float> values;
  // The count is tested first, and a null serializer has a count of 0, so the frameCount() call is
  // not reached without one.
  bool usable = count > 0 && range > 0 && sourceHeight > 0 && serializer->frameCount() > 0;
  if (usable) {
    values.resize(count);
    // Clamped before narrowing to int: -1 asks for frame 0, and an index beyond the int range asks
    // for INT32_MAX instead of wrapping.
    usable = serializer->fillFloatArray(values, static_cast<int>(std::clamp<int64_t>(frameIndex, 0, INT32_MAX)));
  }
  if (!usable) {
    platform::SystemLog::write("OmniraKit", "ZVSphericalNewRenderBuffer", platform::LogType::Error,
                               "nadir file of " + std::to_string(count) + " samples, search range " +
                                   std::to_string(range) + ", source height " + std::to_string(sourceHeight) +
                                   ": the frame is not corrected");
    nadirShiftAmount_ = 0;
    return dualTrackEACOverlapWithYCbCrInput(yCbCr);
  }
  // Uses the range and height stored in the file, not this build's search range or the current
  // texture, because the offsets were measured against them.
  nadirShiftAmount_ = static_cast<float>(range) / static_cast<float>(sourceHeight);
  processNadirOffsets(values, range, yCbCr);
}

// Handles file offsets. They replace the buffer's contents without smoothing, so a frame's values
// do not depend on the frame before.
void ZVSphericalNewRenderBuffer::processNadirOffsets(std::span<const float> offsets, uint32_t searchRange, bool yCbCr) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState())
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  // 40 offsets need 80 bytes and get 256; 200 offsets need 400 and get 512.
  const size_t wanted = std::max(rowPitch(2 * offsets.size()), kFixBufferLength);
  if (!nadirFixBuffer_ || nadirFixBuffer_->length() < kFixBytes)
    nadirFixBuffer_ = state->metalState()->device()->newBuffer(wanted, 0);
  if (!nadirFixBuffer_)
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  // Only the first 40 reach the texture; a shorter frame leaves zeros rather than stale values.
  const std::span<uint16_t> fix(static_cast<uint16_t*>(nadirFixBuffer_->contents()), ZVNadirPointSearch::kSampleCount);
  std::fill(fix.begin(), fix.end(), uint16_t{0});
  // A file of 24 samples fills 24 values and leaves 16 zeros; of 60 samples, the first 40 are
  // used.
  const size_t n = std::min(offsets.size(), fix.size());
  ZVNadirPointSearch::processNadirOffsetsFloat(fix.first(n), offsets.first(n), searchRange);
  // A reused buffer need only hold 80 bytes, so it can be shorter than the wanted size; the
  // smaller of the two keeps the copy inside it.
  if (!uploadNadirFix(std::min(nadirFixBuffer_->length(), wanted)))
    return (void)finish(nadirError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
  dualTrackEACOverlapWithYCbCrInput(yCbCr);
}

// Renders each lens cube, sheared, into the first level of its pyramid. What the passes need is
// checked before either is encoded, so a refusal leaves no half-corrected pair.
void ZVSphericalNewRenderBuffer::nadirCubeMapCorrection() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState())
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  const std::shared_ptr<ZVNadirKernel> kernel = state->kernels() ? state->kernels()->nadirKernel() : nullptr;
  const platform::gpu::RenderPipelineStatePtr& pipeline = state->nadirCubeMapCorrectionPipelineState();
  const platform::gpu::CommandBufferPtr front = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  const platform::gpu::CommandBufferPtr back = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!kernel || !pipeline || !front || !back || !state->metalState() || frontTexturePyramidPassDescriptors_.empty() ||
      backTexturePyramidPassDescriptors_.empty() || !texture(nadirFrontCubeMapTexture_) ||
      !texture(nadirBackCubeMapTexture_) || !texture(nadirFixTexture_))
    return (void)finish(nadirError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
  front->setLabel("nadirFrontCubeMapCorrectionCommandBuffer");
  back->setLabel("nadirBackCubeMapCorrectionCommandBuffer");
  const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferStandard();
  // Both lenses share the fix texture and the shift amount; the last argument tells the kernel
  // which lens it is drawing, true for the front.
  kernel->encodeToCommandBuffer(front, frontTexturePyramidPassDescriptors_[0], pipeline, quad,
                                texture(nadirFrontCubeMapTexture_), texture(nadirFixTexture_), ioriBuffer_,
                                nadirShiftAmount_, true);
  kernel->encodeToCommandBuffer(back, backTexturePyramidPassDescriptors_[0], pipeline, quad,
                                texture(nadirBackCubeMapTexture_), texture(nadirFixTexture_), ioriBuffer_,
                                nadirShiftAmount_, false);
  // Neither command buffer has been committed here; both go to the blend with their correction
  // pass already encoded.
  blendLensCubes(front, back);
}
