#pragma once
// The main queue: serial, and its blocks run only on the thread that drives it (runMain,
// runMainUntil, drainMain). sync() from the main thread runs the block at once; from another
// thread it waits until the main thread has run it. Reached through DispatchQueue::main() and the
// DispatchQueue statics; every method is thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

class SyncTurn;

class MainQueue final : public DispatchQueue {
 public:
  MainQueue();

  static const std::shared_ptr<MainQueue>& shared();
  // The process's first thread, and any thread while it drives the main queue.
  static bool isMainThread();

  void async(Block block) override;
  void sync(const Block& block) override;
  void asyncBarrier(Block block) override { async(std::move(block)); }
  void syncBarrier(const Block& block) override { sync(block); }

  void run();
  void stop();
  bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  size_t drain();
  // For another event loop that drives the main queue: `handler` is called, on the pushing
  // thread, after each block arrives (null removes it); runQueued() runs the blocks queued when
  // it is called, not those they queue, so that the other loop gets its turn between batches.
  void setArrivalHandler(std::function<void()> handler);
  size_t runQueued();

 private:
  // A block to run, or another thread's sync() block with the turn that reports it ran.
  struct Item {
    Block block;
    const Block* syncBlock = nullptr;
    SyncTurn* done = nullptr;
  };

  void push(Item item);
  bool runOne();
  void runItem(Item& item);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Item> items_;
  bool stopRequested_ = false;
  std::shared_ptr<const std::function<void()>> arrival_;
};

}  // namespace platform
