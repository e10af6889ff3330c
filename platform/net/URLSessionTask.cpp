/*
 * Keeps the state of one load and turns resume, suspend and cancel calls into requests to the
 * engine that moves the bytes. The mutex guards state, result and handlers, while the byte
 * counters are atomics read without it. Each state change is decided under the lock, and the
 * engine is called once the lock is released. Whether a load ends in the engine or is cancelled
 * before it starts, finish() records the result and queues the handlers on the delegate queue.
 */
#include "platform/net/URLSessionTask.h"

#include "platform/net/URLSessionEngine.h"

namespace platform {

URLSessionTask::URLSessionTask(uint64_t identifier, URLSessionTaskKind kind, URLRequest request, Body body,
                               std::shared_ptr<URLSessionEngine> engine, DispatchQueuePtr delegateQueue)
    : identifier_(identifier),
      kind_(kind),
      request_(std::move(request)),
      body_(std::move(body)),
      engine_(std::move(engine)),
      delegateQueue_(std::move(delegateQueue)) {
  // The first source present gives the size: bytes, then the request's body, then its stream. With
  // only a file it stays kTransferSizeUnknown until setCounters() brings a size; with no body it
  // is 0.
  if (body_.bytes) {
    bytesExpectedToSend_ = static_cast<int64_t>(body_.bytes->size());
  } else if (request_.httpBody()) {
    bytesExpectedToSend_ = static_cast<int64_t>(request_.httpBody()->size());
  } else if (request_.httpBodyStream() && !body_.file) {
    bytesExpectedToSend_ = static_cast<int64_t>(request_.httpBodyStream()->length());
  } else if (!body_.file) {
    bytesExpectedToSend_ = 0;
  }
}

URLSessionTask::~URLSessionTask() = default;

URLSessionTaskState URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

URLResponsePtr URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

ErrorPtr URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void URLSessionTask::setCountersObserver(CountersObserver observer) {
  std::lock_guard lock(mutex_);
  // Shared, so that setCounters() can copy the pointer under the lock and call the observer
  // outside it, even if it is replaced meanwhile.
  countersObserver_ = observer ? std::make_shared<CountersObserver>(std::move(observer)) : nullptr;
}

void URLSessionTask::resume() {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ != URLSessionTaskState::Suspended) return;
    state_ = URLSessionTaskState::Running;
    // Only the first resume() starts the transfer; one after a suspend() unpauses it.
    start = !started_;
    started_ = true;
  }
  if (start) {
    engine_->start(shared_from_this());
  } else {
    engine_->unpause(shared_from_this());
  }
}

void URLSessionTask::suspend() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != URLSessionTaskState::Running) return;
    state_ = URLSessionTaskState::Suspended;
    if (!started_) return;
  }
  engine_->pause(shared_from_this());
}

void URLSessionTask::cancel() {
  bool started;
  {
    std::lock_guard lock(mutex_);
    if (finished_ || state_ == URLSessionTaskState::Canceling) return;
    state_ = URLSessionTaskState::Canceling;
    started = started_;
  }
  if (started) {
    engine_->cancel(shared_from_this());
  } else {
    // The engine was never handed this task, so the cancelled error is delivered from here.
    finish(std::nullopt, std::nullopt, nullptr, engine_->errorFor(kURLErrorCancelled, request_.url()));
  }
}

void URLSessionTask::finish(std::optional<Bytes> data, std::optional<std::filesystem::path> location,
                            URLResponsePtr response, ErrorPtr error) {
  DataCompletion dataCompletion;
  DownloadCompletion downloadCompletion;
  {
    std::lock_guard lock(mutex_);
    if (finished_) {
      // A late caller's file reaches no handler, so it is deleted here instead of after one.
      if (location) {
        std::error_code ec;
        std::filesystem::remove(*location, ec);
      }
      return;
    }
    finished_ = true;
    state_ = URLSessionTaskState::Completed;
    response_ = response;
    error_ = error;
    dataCompletion = std::move(dataCompletion_);
    downloadCompletion = std::move(downloadCompletion_);
    countersObserver_.reset();
  }
  // Shared, so that the closure copies cheaply and can still move the bytes out, though its own
  // captures are const.
  auto body = std::make_shared<std::optional<Bytes>>(std::move(data));
  delegateQueue_->async([dataCompletion, downloadCompletion, body, location, response, error] {
    if (dataCompletion) dataCompletion(std::move(*body), response, error);
    if (downloadCompletion) downloadCompletion(location, response, error);
    if (location) {
      std::error_code ec;
      std::filesystem::remove(*location, ec);
    }
  });
}

void URLSessionTask::setCounters(int64_t sent, int64_t expectedToSend, int64_t received, int64_t expectedToReceive) {
  bool changed = false;
  auto store = [&changed](std::atomic<int64_t>& counter, int64_t value) {
    if (counter.exchange(value) != value) changed = true;
  };
  store(bytesSent_, sent);
  // A negative size leaves the earlier one in place, so a size found at construction is not lost.
  if (expectedToSend >= 0) store(bytesExpectedToSend_, expectedToSend);
  store(bytesReceived_, received);
  store(bytesExpectedToReceive_, expectedToReceive);
  if (!changed) return;
  std::shared_ptr<CountersObserver> observer;
  {
    std::lock_guard lock(mutex_);
    observer = countersObserver_;
  }
  if (observer) (*observer)(*this);
}

}  // namespace platform
