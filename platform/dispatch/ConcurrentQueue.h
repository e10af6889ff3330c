#pragma once
// A concurrent dispatch queue: ordinary blocks start in submission order and run side by side on
// the worker pool; a barrier waits for the blocks before it, runs alone and holds back the blocks
// after it. The global queues are concurrent queues that treat barriers as ordinary blocks.
// Made through DispatchQueue::createConcurrent() or global(); every method is thread-safe.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class SyncTurn;

class ConcurrentQueue final : public DispatchQueue {
 public:
  ConcurrentQueue(std::string label, bool honoursBarriers)
      : DispatchQueue(std::move(label), true), honoursBarriers_(honoursBarriers) {}

  void async(Block block) override { enqueue(Item{std::move(block), false, nullptr}); }
  void sync(const Block& block) override { syncItem(block, false); }
  void asyncBarrier(Block block) override { enqueue(Item{std::move(block), honoursBarriers_, nullptr}); }
  void syncBarrier(const Block& block) override { syncItem(block, honoursBarriers_); }

 private:
  // A block to run, or a sync() caller to let in.
  struct Item {
    Block block;
    bool barrier = false;
    SyncTurn* turn = nullptr;
  };

  void enqueue(Item item);
  void syncItem(const Block& block, bool barrier);
  std::vector<Item> takeStartableLocked();
  void start(std::vector<Item> items);
  void finished(bool barrier);

  const bool honoursBarriers_;
  std::mutex mutex_;
  std::deque<Item> items_;
  size_t running_ = 0;
  bool barrierRunning_ = false;
};

}  // namespace platform
