#pragma once
// Makes command buffers and runs the committed ones in order, one at a time, on a thread of its
// own, which lives until the queue is gone and its buffers have run. A buffer that waits on a
// shared event blocks this queue only. Thread-safe.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gpu/CommandBuffer.h"

namespace platform::gpu {

class Device;

class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
 public:
  static std::shared_ptr<CommandQueue> create(std::shared_ptr<Device> device);
  ~CommandQueue();

  const std::shared_ptr<Device>& device() const { return device_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }

  CommandBufferPtr commandBuffer();

  // For CommandBuffer::commit().
  void submit(CommandBufferPtr buffer);

 private:
  struct Worker;
  explicit CommandQueue(std::shared_ptr<Device> device);

  std::shared_ptr<Device> device_;
  std::string label_;
  std::shared_ptr<Worker> worker_;
};
using CommandQueuePtr = std::shared_ptr<CommandQueue>;

}  // namespace platform::gpu
