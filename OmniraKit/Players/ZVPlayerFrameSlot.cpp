/*
 * Holds a single frame and its new-frame mark, both touched only inside synchronous blocks on one
 * serial queue. Sources replace the frame whole or edit it in place, and the taking calls read it
 * and lower the mark in one block, so a hand-over cannot slip in between.
 */
#include "OmniraKit/Players/ZVPlayerFrameSlot.h"

namespace {

ZVPlayerFrameSlot::Matrix identityMatrix() {
  ZVPlayerFrameSlot::Matrix m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

}  // namespace

// Frame gives its matrices no initial value, so they are set here for a reader that comes before
// the first hand-over.
ZVPlayerFrameSlot::ZVPlayerFrameSlot()
    : queue_(platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue")) {
  frame_.frameStabilizationMatrix = identityMatrix();
  frame_.frameIORIMatrix = identityMatrix();
}

void ZVPlayerFrameSlot::handOver(Frame frame) {
  queue_->sync([&] {
    frame_ = std::move(frame);
    isNew_ = true;
  });
}

bool ZVPlayerFrameSlot::hasNewFrame() const {
  bool value = false;
  queue_->sync([&] { value = isNew_; });
  return value;
}

// Copies the list of buffers, because clear() and release() empty the shared list in place. A slot
// without a list yields frame data with an empty one, not a null result.
std::shared_ptr<ZVFrameData> ZVPlayerFrameSlot::takeFrameData(int32_t expected) {
  std::shared_ptr<ZVFrameData> data;
  queue_->sync([&] {
    data = std::make_shared<ZVFrameData>(frame_.pixelBuffers ? *frame_.pixelBuffers : PixelBuffers{}, expected,
                                         frame_.frameStabilizationMatrix, frame_.frameERSStabilizationArrayIndex,
                                         frame_.warpFileFrameIndex, frame_.nadirFileFrameIndex, frame_.frameIORIMatrix,
                                         frame_.frameMetadata);
    isNew_ = false;
  });
  return data;
}

// Shares the slot's list, so a later clear() also empties what the caller holds; null when there
// is no list.
std::shared_ptr<ZVPlayerFrameSlot::PixelBuffers> ZVPlayerFrameSlot::takePixelBuffers() {
  std::shared_ptr<PixelBuffers> value;
  queue_->sync([&] {
    value = frame_.pixelBuffers;
    isNew_ = false;
  });
  return value;
}

// The list object, rotations, rows and time stay.
void ZVPlayerFrameSlot::clear() {
  queue_->sync([&] {
    if (frame_.pixelBuffers) frame_.pixelBuffers->clear();
    frame_.frameMetadata.reset();
    isNew_ = false;
  });
}

// Empties the list before dropping it, so that other holders of the list let go of the buffers
// too.
void ZVPlayerFrameSlot::release() {
  queue_->sync([&] {
    if (frame_.pixelBuffers) frame_.pixelBuffers->clear();
    frame_.pixelBuffers.reset();
    isNew_ = false;
  });
}

void ZVPlayerFrameSlot::markNew() {
  queue_->sync([&] { isNew_ = true; });
}

void ZVPlayerFrameSlot::markNewIfHoldingBuffers() {
  queue_->sync([&] {
    if (frame_.pixelBuffers && !frame_.pixelBuffers->empty()) isNew_ = true;
  });
}

ZVPlayerFrameSlot::Frame ZVPlayerFrameSlot::frame() const {
  Frame value;
  queue_->sync([&] { value = frame_; });
  return value;
}

// The warp and nadir rows and the mark are left as they are.
void ZVPlayerFrameSlot::resetRotations() {
  queue_->sync([&] {
    frame_.frameStabilizationMatrix = identityMatrix();
    frame_.frameIORIMatrix = identityMatrix();
    frame_.frameERSStabilizationArrayIndex.reset();
  });
}

// Does not set the mark. The body must not call the slot's own methods, since a nested synchronous
// block on the serial queue would deadlock.
void ZVPlayerFrameSlot::update(const std::function<void(Frame&)>& body) {
  queue_->sync([&] { body(frame_); });
}
