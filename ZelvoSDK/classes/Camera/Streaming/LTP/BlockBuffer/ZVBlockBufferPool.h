#pragma once
// A fixed set of block buffers handed out one at a time: a counting semaphore counts the free
// ones, and a taker waits at most 100 ms (on the clock in force) for one. Blocks are made on the
// first request and reused from then on.
// Any thread may take and give back blocks, also from different queues. The pool's users hold it
// by this class; a test may substitute its own by overriding the three operations.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"
#include "platform/dispatch/DispatchSemaphore.h"

class ZVBlockBufferPool {
 public:
  static constexpr auto kWaitTimeout = std::chrono::milliseconds(100);

  ZVBlockBufferPool(uint64_t bufferCount, uint64_t bufferSize);
  virtual ~ZVBlockBufferPool() = default;

  uint64_t bufferCount() const { return bufferCount_; }
  uint64_t bufferSize() const { return bufferSize_; }

  // A free block, cleared (zero-filled, length 0) and marked in flight; none after 100 ms.
  virtual ZVBlockBufferPtr nextBuffer();
  // Gives back a block of this pool that is in flight; anything else (a second release, a block
  // of another pool, none) does nothing.
  virtual void releaseBuffer(const ZVBlockBufferPtr& buffer);
  // Gives every block back and clears it. A block must not be read while it is cleared: callers
  // reset only once the blocks they handed on are back.
  virtual void reset();

  // The blocks in identifier order (empty until the first request).
  std::vector<ZVBlockBufferPtr> outputBuffers();

 protected:
  void allocateBuffers();

 private:
  const uint64_t bufferCount_;
  const uint64_t bufferSize_;
  std::once_flag allocated_;
  std::vector<ZVBlockBufferPtr> buffers_;  // written once, under allocated_, then read-only
  std::atomic<bool> made_{false};
  platform::DispatchSemaphore bufferAvailableEvent_{0};
};

using ZVBlockBufferPoolPtr = std::shared_ptr<ZVBlockBufferPool>;
