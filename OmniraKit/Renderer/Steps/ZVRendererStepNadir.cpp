/*
 * Turns the seam between two EAC tracks into 40 shear samples and a correction texture, then
 * encodes the cube pass that uses them. A measured start encodes the strip render, its read-back,
 * a signal of 1, a wait for 2 and the upload of the fix buffer, in that order. The CPU stage fills
 * the fix buffer between the two event values, so an upload encoded earlier still carries the
 * fresh samples. With a reading serializer the buffer is filled directly on the calling thread.
 * Both paths set the shift amount, which the correction pass reads while it is being encoded, so a
 * start has to come first.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepNadir.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "OmniraKit/Renderer/Kernels/ZVNadirKernel.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Seams/ZVNadirPointSearch.h"
#include "platform/foundation/SystemLog.h"
#include "platform/gpu/BlitCommandEncoder.h"

namespace {

// The text goes under the localized description key, so it is what the error shows as its message.
platform::ErrorPtr nadirError(int64_t code, std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kZVRendererStepNadirErrorDomain), code, platform::Value(std::move(info)));
}

// Gives back a null texture so that a start can report and leave in one statement. A caller that
// passed no error pointer sees only the null.
ZVTexturePtr fail(platform::ErrorPtr* error, int64_t code, std::string_view description) {
  if (error) *error = nadirError(code, description);
  return nullptr;
}

// Rounds a row up to a multiple of 256 bytes, the pitch used by both the read-back and the upload:
// 40 samples of 2 bytes are 80 and become 256, 100 pixels of 4 bytes are 400 and become 512.
size_t pitchOf(size_t bytes) { return (bytes + 255) / 256 * 256; }

void log(const std::string& line) {
  platform::SystemLog::write("OmniraKit", "ZVRendererStepNadir", platform::LogType::Error, line);
}

// The fix buffer's first 40 samples, when it holds them.
std::span<uint16_t> fixSamples(const platform::gpu::BufferPtr& buffer) {
  // 40 samples take 80 bytes. A null or shorter buffer gives an empty span, which the callers test
  // before they write.
  if (!buffer || buffer->length() < ZVRendererStepNadir::kSampleCount * sizeof(uint16_t)) return {};
  return {static_cast<uint16_t*>(buffer->contents()), static_cast<size_t>(ZVRendererStepNadir::kSampleCount)};
}

}  // namespace

// The constructor is protected and out of reach of make_shared, hence the plain new. The step has
// to be owned by a shared_ptr, because the event handler is built from weak_from_this().
std::shared_ptr<ZVRendererStepNadir> ZVRendererStepNadir::init() {
  return std::shared_ptr<ZVRendererStepNadir>(new ZVRendererStepNadir());
}

// Drops the planes and the RGB textures alike, so a start of one kind leaves nothing behind from
// an earlier start of the other kind.
void ZVRendererStepNadir::clearInputs() {
  textureYTop_ = textureCbCrTop_ = textureYBottom_ = textureCbCrBottom_ = nullptr;
  textureRGBTop_ = textureRGBBottom_ = nullptr;
}

// The state is stored before the serializer is checked, so even a refused start has replaced the
// previous state manager, serializer and buffer.
bool ZVRendererStepNadir::beginStripStart(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                          std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                          platform::gpu::BufferPtr ioriBuffer, platform::ErrorPtr* error) {
  stateManager_ = stateManager;
  nadirSerializer_ = std::move(nadirSerializer);
  ioriBuffer_ = std::move(ioriBuffer);
  clearInputs();
  // fail() is called for the error it sets; the comma operator throws away its null texture and
  // the function returns false.
  if (!nadirSerializer_) return fail(error, 1, "No nadirSerializer."), false;
  if (nadirSerializer_->readMode())
    return fail(error, 2, "Cannot generate nadir texture for nadirSerializer in read mode."), false;
  return true;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(
    const std::shared_ptr<ZVRendererStateManager>& stateManager, ZVTexturePtr textureYTop, ZVTexturePtr textureCbCrTop,
    ZVTexturePtr textureYBottom, ZVTexturePtr textureCbCrBottom, platform::gpu::BufferPtr ioriBuffer, int overlapSize,
    int overlapWidth, std::shared_ptr<ZVNadirSerializer> nadirSerializer,
    const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error) {
  // Has to come before the assignments below, because it clears all the input textures.
  const bool usable = beginStripStart(stateManager, std::move(nadirSerializer), std::move(ioriBuffer), error);
  textureYTop_ = std::move(textureYTop);
  textureCbCrTop_ = std::move(textureCbCrTop);
  textureYBottom_ = std::move(textureYBottom);
  textureCbCrBottom_ = std::move(textureCbCrBottom);
  return usable ? dualTrackEACOverlapSheerCalculation(true, overlapSize, overlapWidth, commandBuffer) : nullptr;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                                        ZVTexturePtr textureRGBTop, ZVTexturePtr textureRGBBottom,
                                                        platform::gpu::BufferPtr ioriBuffer, int overlapSize,
                                                        int overlapWidth,
                                                        std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                                        const platform::gpu::CommandBufferPtr& commandBuffer,
                                                        platform::ErrorPtr* error) {
  const bool usable = beginStripStart(stateManager, std::move(nadirSerializer), std::move(ioriBuffer), error);
  textureRGBTop_ = std::move(textureRGBTop);
  textureRGBBottom_ = std::move(textureRGBBottom);
  return usable ? dualTrackEACOverlapSheerCalculation(false, overlapSize, overlapWidth, commandBuffer) : nullptr;
}

ZVTexturePtr ZVRendererStepNadir::startWithStateManager(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                                        std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                                        std::optional<int> nadirFileFrameIndex,
                                                        const platform::gpu::CommandBufferPtr& commandBuffer,
                                                        platform::ErrorPtr* error) {
  stateManager_ = stateManager;
  nadirSerializer_ = std::move(nadirSerializer);
  nadirFileFrameIndex_ = nadirFileFrameIndex;
  // No strip is rendered for a stored frame, so the inputs of an earlier measured frame are let
  // go.
  ioriBuffer_ = nullptr;
  clearInputs();
  // The serializer is checked before the index, so a call that lacks both reports 4 and not 3.
  if (!nadirSerializer_ || !nadirSerializer_->readMode()) return fail(error, 4, "No nadirSerializer in read mode.");
  if (!nadirFileFrameIndex_) return fail(error, 3, "Missing nadirFileFrameIndex.");
  return nadirSerializerStart(commandBuffer);
}

// Also false when the state manager is gone or has no destination. Both the encoding thread and
// the nadir queue ask, so the weak pointer is locked afresh on each call.
bool ZVRendererStepNadir::generatingNadirFile() const {
  auto stateManager = stateManager_.lock();
  return stateManager && stateManager->destination() &&
         stateManager->destination()->type() == ZVRendererDestinationTypeNadirFile;
}

// Built on first use and then kept, after which the state manager is no longer needed for it. A
// failure is not remembered, so the next call tries again.
std::shared_ptr<ZVNadirKernel> ZVRendererStepNadir::kernel() {
  if (kernel_) return kernel_;
  auto stateManager = stateManager_.lock();
  if (!stateManager || !stateManager->kernels()) return nullptr;
  const auto& kernels = stateManager->kernels();
  kernel_ = std::make_shared<ZVNadirKernel>(kernels->device(), kernels->library(), kernels->dispatchThreadsSupport());
  return kernel_;
}

// An n below 1 counts as 1, so the pitch is at least 256. A buffer already present is kept with
// its samples, which lets the next measurement blend into them.
size_t ZVRendererStepNadir::setupNadirFixBufferForNumberOfSamples(int n) {
  const size_t pitch = pitchOf(static_cast<size_t>(std::max(n, 1)) * sizeof(uint16_t));
  if (!nadirFixBuffer_) {
    // The renderer's fix buffer when it has one of the size (the one the file's read mode hands it).
    auto stateManager = stateManager_.lock();
    if (stateManager && stateManager->nadirFixBuffer() && stateManager->nadirFixBuffer()->length() >= pitch)
      nadirFixBuffer_ = stateManager->nadirFixBuffer();
    else if (stateManager && stateManager->metalState() && stateManager->metalState()->device())
      nadirFixBuffer_ = stateManager->metalState()->device()->newBuffer(pitch);
    else
      nadirFixBuffer_ = platform::gpu::Buffer::create(pitch);
    if (nadirFixBuffer_) nadirFixBuffer_->setLabel("nadirFixBuffer");
  }
  return pitch;
}

ZVTexturePtr ZVRendererStepNadir::finishProcessNadirOffsetsWithOutputBytesPerRow(
    size_t bytesPerRow, const platform::gpu::CommandBufferPtr& commandBuffer) {
  auto stateManager = stateManager_.lock();
  // Made once as a 40 × 1 texture and reused by later frames until free() gives it up.
  if (!nadirFixTexture_ && stateManager && stateManager->textureManager())
    nadirFixTexture_ = stateManager->textureManager()->getTextureWithUsage(ZVTextureUsageNadirStrip, kSampleCount, 1);
  // Returned as it stands, null included, with no upload encoded.
  if (!nadirFixTexture_ || !nadirFixBuffer_ || !commandBuffer) return nadirFixTexture_;
  auto blit = commandBuffer->blitCommandEncoder();
  // This only records the copy; the buffer is read when the GPU gets here. In the measured path
  // that is after the wait for 2, so the samples written by the CPU stage in the meantime are the
  // ones uploaded.
  blit->copyFromBuffer(nadirFixBuffer_, 0, bytesPerRow, bytesPerRow, {kSampleCount, 1, 1}, nadirFixTexture_->texture(),
                       0, 0, {0, 0, 0});
  blit->endEncoding();
  return nadirFixTexture_;
}

// Only the bottom track's Y or RGB texture is required, as its size sets the strip's height and
// scales the edges. A null result is not always a failure: the nadir-file destination ends in one
// too.
ZVTexturePtr ZVRendererStepNadir::dualTrackEACOverlapSheerCalculation(
    bool yCbCrInput, int overlapSize, int overlapWidth, const platform::gpu::CommandBufferPtr& commandBuffer) {
  auto stateManager = stateManager_.lock();
  const ZVTexturePtr& bottom = yCbCrInput ? textureYBottom_ : textureRGBBottom_;
  if (!stateManager || !commandBuffer || !bottom || !bottom->texture()) return nullptr;
  const auto bottomTrack = bottom->texture();

  // The strip is centred on half of overlapWidth and spans twice overlapSize plus a margin of 8 on
  // both sides. For a width of 2000 and a size of 32 the edges are 960 and 1040, so it is 80
  // pixels wide.
  leftEdge_ = overlapWidth / 2 - overlapSize - kStripMargin;
  rightEdge_ = overlapWidth / 2 + overlapSize + kStripMargin;
  if (!sheerTexture_ && stateManager->textureManager() && rightEdge_ > leftEdge_)
    sheerTexture_ = stateManager->textureManager()->getTextureWithUsage(
        ZVTextureUsageRGBImage, static_cast<uint64_t>(rightEdge_ - leftEdge_), bottomTrack->height());
  if (!sheerTexture_ || !sheerTexture_->texture()) return nullptr;
  const auto strip = sheerTexture_->texture();

  // The kernel takes the edges as fractions of the bottom track's width: in a track 3840 wide, 960
  // becomes 0.25 and 1040 about 0.271.
  const float leftNormal = static_cast<float>(leftEdge_) / static_cast<float>(bottomTrack->width());
  const float rightNormal = static_cast<float>(rightEdge_) / static_cast<float>(bottomTrack->width());
  if (auto k = kernel()) {
    if (yCbCrInput)
      k->encodeToCommandBuffer(commandBuffer, textureYTop_ ? textureYTop_->texture() : nullptr,
                               textureCbCrTop_ ? textureCbCrTop_->texture() : nullptr, bottomTrack,
                               textureCbCrBottom_ ? textureCbCrBottom_->texture() : nullptr, strip, ioriBuffer_,
                               leftNormal, rightNormal);
    else
      k->encodeToCommandBuffer(commandBuffer, textureRGBTop_ ? textureRGBTop_->texture() : nullptr, bottomTrack, strip,
                               ioriBuffer_, leftNormal, rightNormal);
  }

  // Taken from the strip texture and not from the edges, so the buffer and the copy fit the
  // texture actually in hand.
  const int width = static_cast<int>(strip->width()), height = static_cast<int>(strip->height());
  const size_t pitch = pitchOf(static_cast<size_t>(width) * kBytesPerPixel);
  // A fresh buffer for each frame, so a new read-back cannot overwrite pixels that an earlier
  // frame's CPU stage is still reading.
  bottomImageBuffer_ = stateManager->metalState()->device()->newBuffer(pitch * static_cast<size_t>(height));
  if (!bottomImageBuffer_) return nullptr;
  // Done before the handler is registered, so that the CPU stage finds a buffer to write to.
  const size_t fixPitch = setupNadirFixBufferForNumberOfSamples(kSampleCount);
  // The correction pass is encoded before the CPU stage runs, so its shift comes from the strip's
  // height here rather than from the last frame.
  if (height > 0) nadirShiftAmount_ = static_cast<float>(kSearchRange) / static_cast<float>(height);

  // The queue is serial so that the CPU stages of successive frames, which blend into the same fix
  // buffer, run one after another.
  if (!nadirDispatchQueue_)
    nadirDispatchQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.nadirQueue");
  // One event per frame: a reused one would already stand at 2, and the wait below would pass
  // before the CPU stage had run.
  coordinationEvent_ = platform::gpu::SharedEvent::create();
  sharedEventListener_ = platform::gpu::SharedEventListener::create(nadirDispatchQueue_);
  // A weak reference, so a pending handler does not prolong the step's life. The buffer and sizes
  // are captured by value because the members may belong to a later frame when it runs.
  std::weak_ptr<ZVRendererStepNadir> weakSelf = weak_from_this();
  coordinationEvent_->notifyListener(
      sharedEventListener_, 1,
      [weakSelf, buffer = bottomImageBuffer_, pitch, width, height](platform::gpu::SharedEvent& event, uint64_t) {
        if (auto self = weakSelf.lock())
          self->processBottomImageBuffer(buffer, kSampleCount, kBytesPerPixel, pitch, width, height);
        event.setSignaledValue(2);
      });

  auto blit = commandBuffer->blitCommandEncoder();
  blit->copyFromTextureToBuffer(strip, 0, 0, {0, 0, 0},
                                {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1}, bottomImageBuffer_, 0,
                                pitch, pitch * static_cast<size_t>(height));
  blit->endEncoding();
  // The signal follows the copy, so the pixels are in the buffer when the CPU stage starts. The
  // wait comes before the upload and whatever else is encoded later, holding them back until the
  // samples are written.
  commandBuffer->encodeSignalEvent(coordinationEvent_, 1);
  commandBuffer->encodeWaitForEvent(coordinationEvent_, 2);

  // The samples go to the serializer on the nadir queue, so there is nothing to upload. The wait
  // is already encoded, so the command buffer still cannot finish before they have been added.
  if (generatingNadirFile()) return nullptr;
  return finishProcessNadirOffsetsWithOutputBytesPerRow(fixPitch, commandBuffer);
}

// Measures the strip once, then the destination decides where the samples go: blended into the fix
// buffer for a normal render, or appended to the serializer when a nadir file is being written.
void ZVRendererStepNadir::processBottomImageBuffer(const platform::gpu::BufferPtr& buffer, int samples,
                                                   int bytesPerPixel, size_t bytesPerRow, int width, int height) {
  // The fix span and the offsets array are both 40 long, so any other count is turned away.
  if (!buffer || samples != kSampleCount) return;
  // The strip only borrows the buffer's memory, so the buffer must stay alive until processStrip
  // returns.
  const ZVNadirPointSearch::Strip strip{
      std::span<const uint8_t>(static_cast<const uint8_t*>(buffer->contents()), buffer->length()), width, height,
      bytesPerPixel, static_cast<int>(bytesPerRow)};
  const auto record = ZVNadirPointSearch::processStrip(strip);

  if (!generatingNadirFile()) {
    auto stateManager = stateManager_.lock();
    const auto fix = fixSamples(nadirFixBuffer_);
    if (!stateManager || fix.empty()) {
      log("invalid state");
      return;
    }
    // The same formula as at encoding time: a range of 80 over 1600 rows gives 0.05. The member is
    // atomic because this write happens on the nadir queue while other threads may read it.
    if (height > 0) nadirShiftAmount_ = static_cast<float>(kSearchRange) / static_cast<float>(height);
    ZVNadirPointSearch::processNadirOffsetsUInt(fix, record.samples);
    // Handed over after the blend, so a step that has no fix buffer yet can pick up these samples
    // in setupNadirFixBufferForNumberOfSamples.
    stateManager->setNadirFixBuffer(nadirFixBuffer_);
    return;
  }
  if (nadirSerializer_ && !nadirSerializer_->readMode()) {
    std::array<uint32_t, kSampleCount> offsets{};
    // The serializer takes unsigned values, so negative samples are stored as 0; a plain cast
    // would turn -3 into 4294967293.
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = static_cast<uint32_t>(std::max(0, record.samples[i]));
    // A later read divides the search range by this height to get its shift amount.
    nadirSerializer_->setSourceHeight(static_cast<uint32_t>(std::max(0, height)));
    nadirSerializer_->addNadirOffsetsArray(offsets);
    return;
  }
  log("invalid state");
}

// Expects a serializer and a frame index, both of which the stored-frame start has checked; they
// are dereferenced here without another test.
ZVTexturePtr ZVRendererStepNadir::nadirSerializerStart(const platform::gpu::CommandBufferPtr& commandBuffer) {
  const uint32_t count = nadirSerializer_->sampleCount();
  const uint32_t range = nadirSerializer_->searchRange();
  const uint32_t sourceHeight = nadirSerializer_->sourceHeight();
  const size_t pitch = setupNadirFixBufferForNumberOfSamples(kSampleCount);
  const auto fix = fixSamples(nadirFixBuffer_);
  if (fix.empty()) return nullptr;
  // The correction texture holds 40 texels and the range and height divide: a file that cannot
  // describe them gives no correction rather than reading past its samples or dividing by zero.
  if (count != static_cast<uint32_t>(kSampleCount) || range == 0 || sourceHeight == 0) {
    log("nadir file of " + std::to_string(count) + " samples, range " + std::to_string(range) + ", height " +
        std::to_string(sourceHeight) + ": no correction");
    // The shift and the samples are both zeroed, which also wipes what an earlier frame left in
    // the fix buffer. The upload is still encoded so that the texture gets the zeros.
    nadirShiftAmount_ = 0.0f;
    std::fill(fix.begin(), fix.end(), uint16_t{0});
    return finishProcessNadirOffsetsWithOutputBytesPerRow(pitch, commandBuffer);
  }
  std::vector<float> samples(kSampleCount, 0.0f);
  nadirSerializer_->fillFloatArray(samples, *nadirFileFrameIndex_);
  // Uses the range and height stored in the file, not this step's own constants: 80 over 2000
  // gives 0.04.
  nadirShiftAmount_ = static_cast<float>(range) / static_cast<float>(sourceHeight);
  ZVNadirPointSearch::processNadirOffsetsFloat(fix, samples, range);
  // No event is needed here, since the samples are already in the buffer before its upload is
  // encoded.
  return finishProcessNadirOffsetsWithOutputBytesPerRow(pitch, commandBuffer);
}

// Passes on the shift amount as it stands at this moment, so the frame's start must already have
// run. Without a state manager, kernel or Metal state nothing is encoded and the target stays
// untouched.
void ZVRendererStepNadir::nadirCubeMapCorrectionOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const ZVTexturePtr& inputCubeMapTexture,
    const platform::gpu::RenderPassDescriptorPtr& passDescriptor, const ZVTexturePtr& nadirFixTexture,
    const platform::gpu::BufferPtr& ioriBuffer, bool front) {
  auto stateManager = stateManager_.lock();
  auto k = kernel();
  if (!stateManager || !k || !stateManager->metalState()) return;
  // The renderer's own correction pipeline unless one was handed in.
  const auto pipeline = correctionPipeline_ ? correctionPipeline_ : stateManager->nadirCubeMapCorrectionPipelineState();
  k->encodeToCommandBuffer(
      commandBuffer, passDescriptor, pipeline, stateManager->metalState()->vertexBufferStandard(),
      inputCubeMapTexture ? inputCubeMapTexture->texture() : nullptr,
      nadirFixTexture ? nadirFixTexture->texture() : nullptr, ioriBuffer, nadirShiftAmount_, front);
}

// The kernel, queue, fix buffer and correction pipeline are kept for the next render.
void ZVRendererStepNadir::free() {
  clearInputs();
  nadirSerializer_ = nullptr;
  nadirFileFrameIndex_.reset();
  auto stateManager = stateManager_.lock();
  // Goes through the members by address so that they are cleared themselves. A texture that should
  // not be freed, or whose manager is gone, is just let go.
  for (ZVTexturePtr* texture : {&sheerTexture_, &nadirFixTexture_}) {
    if (*texture && (*texture)->shouldFree() && stateManager && stateManager->textureManager())
      stateManager->textureManager()->freeTexture(*texture);
    *texture = nullptr;
  }
}
