/*
 * Hands video frames one at a time from the code that stores them to the renderer that asks for
 * them. There is no backlog: a frame stored before the previous one was taken replaces it. Taking
 * a frame only lowers the new-frame flag, so its contents can be read again until the next store
 * or clear. Slot methods block the caller on one serial queue and must not be called from a block
 * already running there, which would deadlock. Provider questions bypass that queue and have a
 * fallback answer for a null provider.
 */
#include "OmniraKit/Export/ZVSphericalVideoFrameSource.h"

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"

ZVSphericalVideoFrameSource::ZVSphericalVideoFrameSource(std::shared_ptr<ZVSphericalVideoAssetProvider> provider)
    : videoAssetProvider_(std::move(provider)),
      pixelBufferSerialQueue_(platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue")),
      frameStabilizationMatrix_(identityMatrix()),
      frameIORIMatrix_(identityMatrix()) {}

platform::simd_float4x4 ZVSphericalVideoFrameSource::identityMatrix() {
  // The braces zero all sixteen elements, so only the diagonal needs setting. As the slot's
  // starting value it leaves directions unchanged, where an all-zero matrix would collapse them.
  platform::simd_float4x4 m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

bool ZVSphericalVideoFrameSource::hasNewPixelBuffer() {
  bool waiting = false;
  pixelBufferSerialQueue_->sync([&] { waiting = isNewPixelBuffers_; });
  return waiting;
}

std::shared_ptr<ZVFrameData> ZVSphericalVideoFrameSource::getCurrentFrameData() {
  // Asked before entering the queue, so the provider call and countMutex_ never nest inside the
  // slot's block.
  const int32_t expected = expectedNumberOfPixelBuffers();
  std::shared_ptr<ZVFrameData> frame;
  pixelBufferSerialQueue_->sync([&] {
    frame = std::make_shared<ZVFrameData>(pixelBuffers_, expected, frameStabilizationMatrix_,
                                          frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_,
                                          frameIORIMatrix_, frameMetadata_);
    // Lowered in the block that reads the slot; in a separate block, a store landing between the
    // two would lose its flag and go unnoticed.
    isNewPixelBuffers_ = false;
  });
  return frame;
}

// The rotations and the three indexes keep their last values until the next store; only the
// buffers, metadata and flag are reset.
void ZVSphericalVideoFrameSource::clearCurrentPixelBuffer() {
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_.clear();
    frameMetadata_ = nullptr;
    isNewPixelBuffers_ = false;
  });
}

std::vector<platform::media::PixelBufferPtr> ZVSphericalVideoFrameSource::getCurrentPixelBuffer() {
  std::vector<platform::media::PixelBufferPtr> buffers;
  pixelBufferSerialQueue_->sync([&] {
    // Copied, not moved, so a later getCurrentFrameData still finds the buffers.
    buffers = pixelBuffers_;
    isNewPixelBuffers_ = false;
  });
  return buffers;
}

void ZVSphericalVideoFrameSource::setCurrentPixelBuffers(std::vector<platform::media::PixelBufferPtr> pixelBuffers,
                                                         const platform::simd_float4x4& frameStabilizationMatrix,
                                                         std::optional<int64_t> frameERSStabilizationArrayIndex,
                                                         std::optional<int64_t> warpFileFrameIndex,
                                                         std::optional<int64_t> nadirFileFrameIndex,
                                                         const platform::simd_float4x4& frameIORIMatrix,
                                                         std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata) {
  // One block writes the whole slot, so a reader cannot pair one frame's buffers with another's
  // rotation. Moving the parameters through reference captures works because sync returns only
  // after the block has run.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_ = std::move(pixelBuffers);
    frameStabilizationMatrix_ = frameStabilizationMatrix;
    frameERSStabilizationArrayIndex_ = frameERSStabilizationArrayIndex;
    warpFileFrameIndex_ = warpFileFrameIndex;
    nadirFileFrameIndex_ = nadirFileFrameIndex;
    frameIORIMatrix_ = frameIORIMatrix;
    frameMetadata_ = std::move(frameMetadata);
    isNewPixelBuffers_ = true;
  });
}

std::optional<int64_t> ZVSphericalVideoFrameSource::frameERSStabilizationArrayIndex() const {
  std::optional<int64_t> index;
  pixelBufferSerialQueue_->sync([&] { index = frameERSStabilizationArrayIndex_; });
  return index;
}

std::optional<int64_t> ZVSphericalVideoFrameSource::warpFileFrameIndex() const {
  std::optional<int64_t> index;
  pixelBufferSerialQueue_->sync([&] { index = warpFileFrameIndex_; });
  return index;
}

std::optional<int64_t> ZVSphericalVideoFrameSource::nadirFileFrameIndex() const {
  std::optional<int64_t> index;
  pixelBufferSerialQueue_->sync([&] { index = nadirFileFrameIndex_; });
  return index;
}

std::shared_ptr<ZVSphericalFrameMetadata> ZVSphericalVideoFrameSource::frameMetadata() const {
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
  pixelBufferSerialQueue_->sync([&] { metadata = frameMetadata_; });
  return metadata;
}

void ZVSphericalVideoFrameSource::setFrameMetadata(std::shared_ptr<ZVSphericalFrameMetadata> metadata) {
  // Leaves the flag alone, so changed metadata is not announced as a new frame.
  pixelBufferSerialQueue_->sync([&] { frameMetadata_ = std::move(metadata); });
}

std::shared_ptr<ZVWarpSerializer> ZVSphericalVideoFrameSource::getWarpSerializer() {
  return videoAssetProvider_ ? videoAssetProvider_->warpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalVideoFrameSource::getNadirSerializer() {
  return videoAssetProvider_ ? videoAssetProvider_->nadirSerializer() : nullptr;
}

int64_t ZVSphericalVideoFrameSource::sourceProjection() const {
  return videoAssetProvider_ ? videoAssetProvider_->assetProjection() : 1;
}

platform::Value ZVSphericalVideoFrameSource::getEACOverlapScales() const {
  if (!videoAssetProvider_ || !videoAssetProvider_->eacOverlapScales()) return {};
  return platform::Value(platform::Value::Array(*videoAssetProvider_->eacOverlapScales()));
}

std::shared_ptr<ZVERSStabilizationParser> ZVSphericalVideoFrameSource::getERSStabilizationParser() const {
  return videoAssetProvider_ ? videoAssetProvider_->stabilizationParser() : nullptr;
}

int32_t ZVSphericalVideoFrameSource::expectedNumberOfPixelBuffers() {
  if (!videoAssetProvider_) return 0;
  std::lock_guard lock(countMutex_);
  // If the provider answers 0 and later 2, the first call returns 0 and stores nothing, the next
  // stores 2, and 2 is then returned whatever the provider says.
  if (!correctNumberOfPixelBuffers_ && videoAssetProvider_->numberOfBuffers() > 0)
    correctNumberOfPixelBuffers_ = videoAssetProvider_->numberOfBuffers();
  return correctNumberOfPixelBuffers_.value_or(0);
}
