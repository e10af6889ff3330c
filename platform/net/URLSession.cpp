/*
 * Creates URL tasks that share one engine and one delegate queue, and ends them together. create()
 * connects the engine's authentication challenges to the delegate, and the task methods hand each
 * new task the engine and the queue. Invalidation runs once: it takes the delegate out under the
 * mutex, then shuts the engine down. Cancelling and destruction also wait for the engine to stop,
 * while finishTasksAndInvalidate() returns without waiting.
 */
#include "platform/net/URLSession.h"

#include <atomic>

#include "platform/net/URLSessionEngine.h"

namespace platform {

namespace {

// Shared by every session, so task identifiers are unique across the process, not just within one
// session.
std::atomic<uint64_t> gNextTaskIdentifier{1};

}  // namespace

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration,
                                               std::shared_ptr<URLSessionDelegate> delegate,
                                               DispatchQueuePtr delegateQueue) {
  auto session = std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegate), std::move(delegateQueue)));
  // The engine belongs to the session and keeps this handler; a strong pointer here would form a
  // cycle and the session would never be destroyed.
  std::weak_ptr<URLSession> weak = session;
  session->engine_->setChallengeHandler(
      [weak](const URLAuthenticationChallenge& challenge, URLSessionDelegate::ChallengeCompletion completion) {
        auto self = weak.lock();
        std::shared_ptr<URLSessionDelegate> delegate;
        if (self) {
          std::lock_guard lock(self->mutex_);
          delegate = self->delegate_;
        }
        // True when the session is gone, was made without a delegate or has been invalidated. The
        // completion must still be called, or the challenge would stay unanswered.
        if (!delegate) {
          completion(URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
          return;
        }
        // Capturing self keeps the session alive until the delegate has received the reference to
        // it.
        self->delegateQueue_->async([self, delegate, challenge, completion] {
          delegate->didReceiveChallenge(*self, challenge, completion);
        });
      });
  return session;
}

// The engine is built from configuration_, so that member must be declared before engine_: members
// are initialised in the order of their declaration.
URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
                       DispatchQueuePtr delegateQueue)
    : configuration_(std::move(configuration)),
      delegateQueue_(delegateQueue ? std::move(delegateQueue) : DispatchQueue::createSerial("com.zelvo.net.session.delegate")),
      engine_(URLSessionEngine::create(configuration_)),
      delegate_(std::move(delegate)) {}

// If the session was already invalidated, the first call does nothing and only the wait remains.
// The weak pointer has expired by now, so didBecomeInvalid is not called for an invalidation that
// starts here.
URLSession::~URLSession() {
  invalidate(true);
  engine_->waitUntilStopped();
}

URLSessionTaskPtr URLSession::makeTask(URLSessionTaskKind kind, URLRequest request, URLSessionTask::Body body) {
  auto task = std::shared_ptr<URLSessionTask>(new URLSessionTask(gNextTaskIdentifier.fetch_add(1), kind,
                                                                 std::move(request), std::move(body), engine_,
                                                                 delegateQueue_));
  return task;
}

URLSessionTaskPtr URLSession::dataTask(URLRequest request, URLSessionTask::DataCompletion completion) {
  auto task = makeTask(URLSessionTaskKind::Data, std::move(request), {});
  // Set before the task is returned, so the caller never holds one that lacks its completion.
  task->dataCompletion_ = std::move(completion);
  return task;
}

URLSessionTaskPtr URLSession::uploadTask(URLRequest request, Bytes body, URLSessionTask::DataCompletion completion) {
  auto task = makeTask(URLSessionTaskKind::Upload, std::move(request), {std::move(body), std::nullopt});
  task->dataCompletion_ = std::move(completion);
  return task;
}

URLSessionTaskPtr URLSession::uploadTask(URLRequest request, std::filesystem::path file,
                                         URLSessionTask::DataCompletion completion) {
  auto task = makeTask(URLSessionTaskKind::Upload, std::move(request), {std::nullopt, std::move(file)});
  task->dataCompletion_ = std::move(completion);
  return task;
}

URLSessionTaskPtr URLSession::downloadTask(URLRequest request, URLSessionTask::DownloadCompletion completion) {
  auto task = makeTask(URLSessionTaskKind::Download, std::move(request), {});
  task->downloadCompletion_ = std::move(completion);
  return task;
}

void URLSession::invalidateAndCancel() {
  invalidate(true);
  // Closed means closed: no handshake of ours is still running when the caller goes on and, at
  // exit, frees the TLS library's state.
  engine_->waitUntilStopped();
}

void URLSession::finishTasksAndInvalidate() { invalidate(false); }

bool URLSession::isInvalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

void URLSession::invalidate(bool cancelTasks) {
  std::shared_ptr<URLSessionDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    // The first call decides whether tasks are cancelled; later calls change nothing.
    if (invalidated_) return;
    invalidated_ = true;
    // Leaves delegate_ null, so challenges of tasks still finishing get default handling.
    delegate = std::move(delegate_);
  }
  // The delegate hears of it once every transfer has ended; the session may be gone by then.
  std::weak_ptr<URLSession> weak = weak_from_this();
  DispatchQueuePtr queue = delegateQueue_;
  // Called after the mutex is released, since the challenge handler takes the same mutex. The
  // callback holds the delegate and the queue itself and does not depend on the session for them.
  engine_->shutdown(cancelTasks, [weak, delegate, queue] {
    if (!delegate) return;
    queue->async([weak, delegate] {
      if (auto self = weak.lock()) delegate->didBecomeInvalid(*self, nullptr);
    });
  });
}

}  // namespace platform
