#pragma once
// Work for one command queue: encoders add their work here, commit() hands it to the queue, which
// runs committed buffers in order on its worker. When the work has run, the status is Completed,
// or Error with error() set when any of it failed (a kernel that called fail(), a dispatch without
// a pipeline, a draw that cannot run); then the completed handlers run on the queue's worker, in
// the order added, and waitUntilCompleted() returns. After a failure the rest of the drawing work
// is skipped, but event signals and waits still happen, so no other queue waits for ever.
// Encoding is done from one thread at a time; status(), error() and waitUntilCompleted() from any.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/SharedEvent.h"

namespace platform::gpu {

class CommandQueue;
class ComputeCommandEncoder;
class RenderCommandEncoder;
class BlitCommandEncoder;
class GPURecording;
struct RecordedPass;

enum class CommandBufferStatus { NotEnqueued = 0, Enqueued = 1, Committed = 2, Scheduled = 3, Completed = 4, Error = 5 };

inline constexpr std::string_view kCommandBufferErrorDomain = "platform.gpu.CommandBuffer";
inline constexpr int64_t kCommandBufferErrorInternal = 1;

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
 public:
  using CompletedHandler = std::function<void(CommandBuffer& buffer)>;
  // One piece of work: an empty answer is success, else the failure's description.
  using Step = std::function<std::string()>;

  ~CommandBuffer();

  const std::string& label() const { return label_; }
  void setLabel(std::string label) { label_ = std::move(label); }
  CommandBufferStatus status() const;
  ErrorPtr error() const;
  const std::shared_ptr<CommandQueue>& commandQueue() const { return queue_; }

  std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder();
  // None when the descriptor is absent or names no attachment.
  std::shared_ptr<RenderCommandEncoder> renderCommandEncoder(const RenderPassDescriptor* descriptor);
  std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();

  void encodeSignalEvent(const SharedEventPtr& event, uint64_t value);
  void encodeWaitForEvent(const SharedEventPtr& event, uint64_t value);

  void addCompletedHandler(CompletedHandler handler);
  // Once; later calls do nothing.
  void commit();
  void waitUntilCompleted();

  // For the encoders: drawing work, skipped after a failure; and what a recording device logs.
  void addStep(Step step);
  GPURecording* recording() const;
  void record(RecordedPass pass);

  // For the command queue.
  static std::shared_ptr<CommandBuffer> create(std::shared_ptr<CommandQueue> queue);
  void run();

 private:
  explicit CommandBuffer(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}
  struct Work {
    Step step;
    bool always = false;  // runs after a failure too (event signals and waits)
  };

  std::shared_ptr<CommandQueue> queue_;
  std::string label_;
  std::vector<Work> work_;
  std::vector<CompletedHandler> handlers_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  CommandBufferStatus status_ = CommandBufferStatus::NotEnqueued;
  ErrorPtr error_;
  bool done_ = false;
};
using CommandBufferPtr = std::shared_ptr<CommandBuffer>;

}  // namespace platform::gpu
