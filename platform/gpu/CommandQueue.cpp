/*
 * Runs committed buffers one by one on a detached thread, started by the first submit. Queue and
 * thread share a Worker holding the mutex, the pending buffers and the closing flag; each pending
 * buffer keeps its queue alive.
 */
#include "platform/gpu/CommandQueue.h"

#include <thread>

#include "platform/gpu/Device.h"

namespace platform::gpu {

// The queue's thread holds this, not the queue, so the queue can go while its thread ends.
struct CommandQueue::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<CommandBufferPtr> buffers;
  bool started = false;
  bool closed = false;

  static void loop(const std::shared_ptr<Worker>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->wake.wait(lock, [&] { return self->closed || !self->buffers.empty(); });
      // Reached with no buffers only when closed, so pending work is run before the thread ends.
      if (self->buffers.empty()) return;
      CommandBufferPtr buffer = std::move(self->buffers.front());
      self->buffers.pop_front();
      // Unlocked while the buffer runs, so others can submit meanwhile, and while it is released,
      // since the queue's destructor takes this mutex.
      lock.unlock();
      buffer->run();
      buffer.reset();  // may release the queue itself, which closes this worker
      lock.lock();
    }
  }
};

std::shared_ptr<CommandQueue> CommandQueue::create(std::shared_ptr<Device> device) {
  return std::shared_ptr<CommandQueue>(new CommandQueue(std::move(device)));
}

CommandQueue::CommandQueue(std::shared_ptr<Device> device)
    : device_(std::move(device)), worker_(std::make_shared<Worker>()) {}

CommandQueue::~CommandQueue() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->closed = true;
  }
  worker_->wake.notify_all();
}

CommandBufferPtr CommandQueue::commandBuffer() { return CommandBuffer::create(shared_from_this()); }

void CommandQueue::submit(CommandBufferPtr buffer) {
  std::lock_guard lock(worker_->mutex);
  worker_->buffers.push_back(std::move(buffer));
  if (!worker_->started) {
    worker_->started = true;
    // Captures the worker rather than the queue, so the thread does not keep the queue alive.
    std::thread([worker = worker_] { Worker::loop(worker); }).detach();
  }
  worker_->wake.notify_one();
}

}  // namespace platform::gpu
