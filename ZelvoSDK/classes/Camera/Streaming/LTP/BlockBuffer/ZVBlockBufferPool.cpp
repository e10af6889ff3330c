#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

ZVBlockBufferPool::ZVBlockBufferPool(uint64_t bufferCount, uint64_t bufferSize)
    : bufferCount_(bufferCount), bufferSize_(bufferSize) {}

void ZVBlockBufferPool::allocateBuffers() {
  std::call_once(allocated_, [this] {
    buffers_.reserve(bufferCount_);
    for (uint64_t i = 0; i < bufferCount_; ++i) {
      // A block whose memory cannot be had is left out: the pool counts only what it holds.
      ZVBlockBufferPtr block = ZVBlockBuffer::blockBufferWithIdentifier(static_cast<int32_t>(i), bufferSize_);
      if (!block) continue;
      buffers_.push_back(std::move(block));
      bufferAvailableEvent_.signal();
    }
    made_.store(true, std::memory_order_release);
  });
}

std::vector<ZVBlockBufferPtr> ZVBlockBufferPool::outputBuffers() {
  if (!made_.load(std::memory_order_acquire)) return {};
  return buffers_;
}

ZVBlockBufferPtr ZVBlockBufferPool::nextBuffer() {
  allocateBuffers();
  if (!bufferAvailableEvent_.wait(kWaitTimeout)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Block buffer pool: block buffer not available");
    return nullptr;
  }
  for (const ZVBlockBufferPtr& block : buffers_) {
    if (block->claim()) {
      block->clearContents();
      return block;
    }
  }
  // The count and the marks disagree; give the count back rather than lose it.
  bufferAvailableEvent_.signal();
  return nullptr;
}

void ZVBlockBufferPool::releaseBuffer(const ZVBlockBufferPtr& buffer) {
  if (!buffer || !made_.load(std::memory_order_acquire)) return;
  bool ours = false;
  for (const ZVBlockBufferPtr& block : buffers_) ours = ours || block == buffer;
  if (!ours) return;
  // The mark is cleared before the count rises, so a woken taker finds the block free.
  if (buffer->unclaim()) bufferAvailableEvent_.signal();
}

void ZVBlockBufferPool::reset() {
  if (!made_.load(std::memory_order_acquire)) return;
  for (const ZVBlockBufferPtr& block : buffers_) {
    releaseBuffer(block);
    block->reset();
  }
}
