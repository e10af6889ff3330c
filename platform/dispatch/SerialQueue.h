#pragma once
// A serial dispatch queue: one block at a time, in submission order, drained on the worker pool.
// Made through DispatchQueue::createSerial(); every method is thread-safe.

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class SyncTurn;

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(std::move(label), false) {}

  void async(Block block) override;
  void sync(const Block& block) override;
  void asyncBarrier(Block block) override { async(std::move(block)); }
  void syncBarrier(const Block& block) override { sync(block); }

 private:
  // A block to run, or a sync() caller to hand the queue to.
  struct Item {
    Block block;
    SyncTurn* turn = nullptr;
  };

  void submitDrain();
  void drain();
  void release();

  std::mutex mutex_;
  std::deque<Item> items_;
  // Someone holds the queue: a drain on the pool or a sync() caller. Items are never left
  // waiting while nobody holds it.
  bool held_ = false;
};

}  // namespace platform
