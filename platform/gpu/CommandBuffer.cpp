/*
 * Gathers encoded work in order and plays it back once on the queue's worker. Encoders append
 * steps through addStep(), commit() passes the buffer to its queue, and run() executes the list,
 * publishes the outcome, calls the handlers and wakes the waiters, in that order. The mutex guards
 * the status, the error and the done flag; the work and handler lists have no lock, so they must
 * be complete before commit(). On a recording device nothing enters the work list, and passes go
 * to the recording instead.
 */
#include "platform/gpu/CommandBuffer.h"

#include <exception>

#include "platform/gpu/BlitCommandEncoder.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GPURecording.h"
#include "platform/gpu/RenderCommandEncoder.h"

namespace platform::gpu {

std::shared_ptr<CommandBuffer> CommandBuffer::create(std::shared_ptr<CommandQueue> queue) {
  return std::shared_ptr<CommandBuffer>(new CommandBuffer(std::move(queue)));
}

CommandBuffer::~CommandBuffer() = default;

CommandBufferStatus CommandBuffer::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr CommandBuffer::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

GPURecording* CommandBuffer::recording() const { return queue_->device()->recording(); }

void CommandBuffer::record(RecordedPass pass) {
  if (GPURecording* r = recording()) {
    // The label is read now, so it must be set before the pass ends to appear in the recording.
    pass.commandBuffer = label_;
    r->add(std::move(pass));
  }
}

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder() {
  return std::make_shared<ComputeCommandEncoder>(shared_from_this());
}

std::shared_ptr<RenderCommandEncoder> CommandBuffer::renderCommandEncoder(const RenderPassDescriptor* descriptor) {
  if (descriptor == nullptr) return nullptr;
  bool any = false;
  for (const RenderPassColorAttachment& a : descriptor->colorAttachments) any = any || a.texture != nullptr;
  if (!any) return nullptr;
  return std::make_shared<RenderCommandEncoder>(shared_from_this(), *descriptor);
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder() {
  return std::make_shared<BlitCommandEncoder>(shared_from_this());
}

void CommandBuffer::addStep(Step step) {
  if (!recording()) work_.push_back({std::move(step), false});
}

void CommandBuffer::encodeSignalEvent(const SharedEventPtr& event, uint64_t value) {
  if (!event) return;
  if (recording()) {
    RecordedPass pass;
    pass.kind = "signalEvent";
    pass.label = event->label();
    pass.work.push_back("value " + std::to_string(value));
    record(std::move(pass));
    return;
  }
  // The lambda shares ownership of the event, and the true flag below makes run() execute it even
  // after a failure.
  work_.push_back({[event, value] {
                     event->setSignaledValue(value);
                     return std::string();
                   },
                   true});
}

void CommandBuffer::encodeWaitForEvent(const SharedEventPtr& event, uint64_t value) {
  if (!event) return;
  if (recording()) {
    RecordedPass pass;
    pass.kind = "waitForEvent";
    pass.label = event->label();
    pass.work.push_back("value " + std::to_string(value));
    record(std::move(pass));
    return;
  }
  work_.push_back({[event, value] {
                     // Blocks the queue's worker, and with it the buffers committed later to the
                     // same queue.
                     event->waitUntilSignaledValue(value);
                     return std::string();
                   },
                   true});
}

void CommandBuffer::addCompletedHandler(CompletedHandler handler) {
  if (handler) handlers_.push_back(std::move(handler));
}

void CommandBuffer::commit() {
  {
    // Test and change happen under one lock, so of two racing commits one submits. The lock ends
    // before submit(), and the shared pointer passed there keeps the buffer alive until it has
    // run.
    std::lock_guard lock(mutex_);
    if (status_ != CommandBufferStatus::NotEnqueued) return;
    status_ = CommandBufferStatus::Committed;
  }
  queue_->submit(shared_from_this());
}

void CommandBuffer::waitUntilCompleted() {
  std::unique_lock lock(mutex_);
  if (status_ == CommandBufferStatus::NotEnqueued) return;  // never committed: nothing will finish it
  // Waits for done_ rather than the status, which already reads Completed or Error while the
  // handlers are still running.
  finished_.wait(lock, [&] { return done_; });
}

void CommandBuffer::run() {
  {
    std::lock_guard lock(mutex_);
    status_ = CommandBufferStatus::Scheduled;
  }
  std::string failure;
  for (Work& w : work_) {
    // With a failing copy, a dispatch and a signal in the list, the dispatch is skipped and the
    // signal still fires.
    if (!failure.empty() && !w.always) continue;
    std::string result;
    // An exception that left this function would end the process, as the worker's loop has no
    // handler for it.
    try {
      result = w.step();
    } catch (const std::exception& e) {
      result = e.what();
    } catch (...) {
      result = "unknown exception";
    }
    // The first failure is kept; later ones from signals or waits do not replace it.
    if (failure.empty() && !result.empty()) failure = std::move(result);
  }
  work_.clear();  // drops the textures and buffers the work held
  {
    // Status and error change under one lock, so a caller that sees Error also finds error() set.
    std::lock_guard lock(mutex_);
    if (failure.empty()) {
      status_ = CommandBufferStatus::Completed;
    } else {
      status_ = CommandBufferStatus::Error;
      Dictionary info;
      info[kLocalizedDescriptionKey] = Value(failure);
      error_ = Error::make(std::string(kCommandBufferErrorDomain), kCommandBufferErrorInternal, Value(std::move(info)));
    }
  }
  // Called without the mutex, so a handler may read status() and error(). It must not wait for
  // this same buffer, because done_ is set only after the handlers return.
  for (CompletedHandler& h : handlers_) h(*this);
  handlers_.clear();
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
}

}  // namespace platform::gpu
