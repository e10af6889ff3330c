#pragma once
// Serial and concurrent queues in the manner of libdispatch.
// - A serial queue runs one block at a time, in submission order.
// - A concurrent queue runs ordinary blocks side by side; a barrier block waits for the blocks
//   before it, runs alone, and holds back the blocks after it.
// - The main queue is serial and runs only on the thread that drives it: a program calls
//   runMain(); a test calls runMainUntil() or drainMain().
// Blocks run on a shared pool of worker threads that grows when every worker is busy or blocked,
// so a sync() from one queue into another never starves. Every method is thread-safe.
// sync() runs the block on the calling thread once the queue lets it in. A sync() into a serial
// queue (or a syncBarrier() into a concurrent one) from a block that queue is running could never
// return: it stops the process with a message naming the queue, as libdispatch traps it. The main
// queue alone runs a sync() from its own thread inline. Priorities name the global queues; all
// queues share one pool.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Clock.h"

namespace platform {

enum class QueuePriority { High, Default, Low, Background };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  using Block = std::function<void()>;

  static std::shared_ptr<DispatchQueue> createSerial(std::string label);
  static std::shared_ptr<DispatchQueue> createConcurrent(std::string label);
  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> global(QueuePriority priority = QueuePriority::Default);

  virtual ~DispatchQueue() = default;

  const std::string& label() const { return label_; }
  bool isConcurrent() const { return concurrent_; }

  virtual void async(Block block) = 0;
  virtual void sync(const Block& block) = 0;
  // On a serial queue a barrier is an ordinary block.
  virtual void asyncBarrier(Block block) = 0;
  virtual void syncBarrier(const Block& block) = 0;

  // Submits `block` with async() once `delay` has passed on Clock::current().
  void asyncAfter(Clock::Duration delay, Block block);
  void asyncAfter(double seconds, Block block) { asyncAfter(secondsToDuration(seconds), std::move(block)); }

  // Whether the calling thread is running a block of this queue.
  bool isCurrent() const;

  // The main queue's loop. runMain() blocks until stopMain(); runMainUntil() runs main-queue blocks
  // on the calling thread until the predicate holds (true) or `timeout` of real time passes
  // (false; a safety net for tests, never a time-out of the code under test). drainMain() runs the
  // blocks that are queued now and those they queue, until the main queue is empty; it returns how
  // many ran.
  static void runMain();
  static void stopMain();
  static bool runMainUntil(const std::function<bool()>& predicate,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  static size_t drainMain();
  static bool isMainThread();
  // For a toolkit's event loop that drives the main queue on the main thread: `handler` is told,
  // on any thread, that a block arrived (null removes it), and the loop then calls
  // runMainQueued(), which runs the blocks queued at that moment and returns how many ran.
  static void setMainArrivalHandler(std::function<void()> handler);
  static size_t runMainQueued();

 protected:
  DispatchQueue(std::string label, bool concurrent) : label_(std::move(label)), concurrent_(concurrent) {}

 private:
  std::string label_;
  bool concurrent_;
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

}  // namespace platform
