/*
 * Runs one URL-session transfer and delivers its outcome a single time, however the end comes
 * about. A run stores its completion, hooks up progress and resumes the URL task; the end of that
 * task comes in through deliverEnd(), unless cancel() gets there first. Two callbacks are kept
 * apart: handler_ carries the outcome to the caller, completion_ tells whoever started the run
 * that it is over. Both are swapped out under mutex_ before they are called, so competing paths
 * can't call them twice.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPAsyncTask.h"

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

ZVHTTPAsyncTask::ZVHTTPAsyncTask(std::shared_ptr<ZVSDKURLSessionManager> manager, platform::URLRequest request,
                                 TaskCompletionHandler handler)
    : manager_(std::move(manager)),
      request_(std::move(request)),
      uploadProgress_(platform::Progress::create(platform::Progress::kUnknownUnitCount)),
      downloadProgress_(platform::Progress::create(platform::Progress::kUnknownUnitCount)) {
  if (handler) {
    // Whoever calls the stored handler, the caller's handler runs later on the main queue.
    auto queue = platform::DispatchQueue::main();
    handler_ = [queue, handler](const platform::Value& object, const platform::URLResponsePtr& response,
                                const platform::ErrorPtr& error) {
      // The arguments arrive as references that may be gone when the queue gets here, so the block
      // holds copies.
      queue->async([handler, object, response, error] { handler(object, response, error); });
    };
  }
  // The challenge closure is session-wide; a new task starts without one.
  if (manager_) manager_->setSessionDidReceiveAuthenticationChallengeBlock(nullptr);
}

ZVHTTPAsyncTask::~ZVHTTPAsyncTask() {
  // A task dropped before its end takes its transfer with it.
  if (task_ && task_->state() != platform::URLSessionTaskState::Completed) task_->cancel();
}

platform::URLSessionTaskPtr ZVHTTPAsyncTask::task() const {
  std::lock_guard lock(mutex_);
  return task_;
}

void ZVHTTPAsyncTask::setTask(platform::URLSessionTaskPtr task) {
  std::lock_guard lock(mutex_);
  task_ = std::move(task);
}

bool ZVHTTPAsyncTask::haveCompleted() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void ZVHTTPAsyncTask::setUploadProgressBlock(ProgressBlock block) {
  std::lock_guard lock(mutex_);
  uploadProgressBlock_ = std::move(block);
}

void ZVHTTPAsyncTask::setDownloadProgressBlock(ProgressBlock block) {
  std::lock_guard lock(mutex_);
  downloadProgressBlock_ = std::move(block);
}

void ZVHTTPAsyncTask::setAuthenticationChallengeBlock(ZVSDKURLSessionManager::AuthenticationChallengeBlock block) {
  {
    std::lock_guard lock(mutex_);
    authenticationChallengeBlock_ = block;
  }
  if (manager_) manager_->setSessionDidReceiveAuthenticationChallengeBlock(std::move(block));
}

// Whichever of cancel(), deliverEnd() and a run without a URL task comes first empties handler_;
// the others get null and deliver nothing.
ZVHTTPAsyncTask::TaskCompletionHandler ZVHTTPAsyncTask::takeHandler() {
  std::lock_guard lock(mutex_);
  return std::exchange(handler_, nullptr);
}

// The stored handler only queues the caller's handler on the main queue, where this method itself
// runs, so the task is already completed and cleaned up when the caller hears of it.
void ZVHTTPAsyncTask::deliverEnd(const platform::Value& object, const platform::URLResponsePtr& response,
                                 const platform::ErrorPtr& error) {
  const bool cancelled = error && error->is(platform::kURLErrorDomain, platform::kURLErrorCancelled);
  ZVLOG(ZVLOG_ZelvoSDK_HTTP_Async_Task, ZVSDKLogLevelTrace, "%s complete: %s - isCancel/error %s,%s", logName(),
        ZVRedactedURLString(request_.url()).c_str(), cancelled ? "YES" : "NO", ZVRedactedErrorDescription(error).c_str());
  if (auto handler = takeHandler()) {
    // After cancel() the handler is gone already. A URL task ended by its session or its progress
    // object still ends the request, once, as cancelled.
    if (cancelled) {
      handler(platform::Value(), nullptr, cancellationError());
    } else {
      handler(object, response, error);
    }
  }
  markCompleted();
  cleanup();
}

platform::ErrorPtr ZVHTTPAsyncTask::cancellationError() const {
  return platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorCancelled);
}

void ZVHTTPAsyncTask::runWithCompletion(ZVAsyncTaskCompletion completion) {
  {
    // Stored before the checks below, because both early exits reach it through markCompleted().
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
  }
  // cancel() delivers to the handler itself, so only the run's completion is still due here.
  if (canceled_.load()) {
    markCompleted();
    return;
  }
  auto urlTask = task();
  if (!urlTask) {
    // No session to run on (it was invalidated): the request ends as cancelled.
    if (auto handler = takeHandler()) handler(platform::Value(), nullptr, cancellationError());
    markCompleted();
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_HTTP_Async_Task, ZVSDKLogLevelTrace, "issuing request: %s",
        ZVRedactedURLString(request_.url()).c_str());
  // Observers go in before resume(), or the first byte counts could pass unreported.
  setUpProgress();
  urlTask->resume();
}

// May be called again: the swap leaves completion_ null, and a second call stops at the check. The
// completion runs outside the lock because it is handed this task and may call haveCompleted(),
// which locks mutex_.
void ZVHTTPAsyncTask::markCompleted() {
  ZVAsyncTaskCompletion completion;
  {
    std::lock_guard lock(mutex_);
    completed_ = true;
    completion = std::exchange(completion_, nullptr);
  }
  if (!completion) return;
  removeProgressObservation();
  completion(shared_from_this());
}

void ZVHTTPAsyncTask::cleanup() {
  removeProgressObservation();
  std::lock_guard lock(mutex_);
  task_.reset();
}

// The captured self keeps the task alive until the queued block has run. If deliverEnd() ran
// before it, the handler is gone and nothing more is delivered.
void ZVHTTPAsyncTask::cancel() {
  auto self = std::static_pointer_cast<ZVHTTPAsyncTask>(shared_from_this());
  platform::DispatchQueue::main()->async([self] {
    ZVLOG(ZVLOG_ZelvoSDK_HTTP_Async_Task, ZVSDKLogLevelTrace, "canceling request: %s",
          ZVRedactedURLString(self->request_.url()).c_str());
    self->canceled_.store(true);
    // Has to come before cleanup(), which drops the URL task. The end of that task still reaches
    // deliverEnd(), which finds no handler but calls the run's completion.
    if (auto urlTask = self->task()) urlTask->cancel();
    self->cleanup();
    if (auto handler = self->takeHandler()) handler(platform::Value(), nullptr, self->cancellationError());
  });
}

void ZVHTTPAsyncTask::setUpProgress() {
  auto urlTask = task();
  if (!urlTask) return;
  // This task owns the progress objects and they hold the closures set below, so a strong capture
  // of the task would form a cycle.
  std::weak_ptr<ZVHTTPAsyncTask> weakSelf = std::static_pointer_cast<ZVHTTPAsyncTask>(shared_from_this());
  std::weak_ptr<platform::URLSessionTask> weakTask = urlTask;
  // Cancel, pause and resume of a progress object act on the URL task; each change of its
  // fraction goes to the side's closure while that closure is set.
  auto observeSide = [&weakTask, &weakSelf](const std::shared_ptr<platform::Progress>& progress,
                                            ProgressBlock ZVHTTPAsyncTask::*block) {
    progress->setCancellable(true);
    progress->setCancellationHandler([weakTask] {
      if (auto t = weakTask.lock()) t->cancel();
    });
    progress->setPausable(true);
    progress->setPausingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->suspend();
    });
    progress->setResumingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->resume();
    });
    return progress->addFractionObserver([weakSelf, block](const std::shared_ptr<platform::Progress>& p) {
      auto self = weakSelf.lock();
      if (!self) return;
      // Copied under the lock but called outside it, so the closure may use methods of this task
      // that lock mutex_.
      ProgressBlock current;
      {
        std::lock_guard lock(self->mutex_);
        current = (*self).*block;
      }
      if (current) current(p);
    });
  };
  bool observe = false;
  bool getWithUpload = false;
  {
    std::lock_guard lock(mutex_);
    if (uploadProgressBlock_) {
      if (request_.httpMethod() == "GET") {
        getWithUpload = true;
        uploadProgressBlock_ = nullptr;
      } else {
        // The total is set before the observer is added: that observer locks mutex_, which is held
        // here and is not recursive.
        uploadProgress_->setTotalUnitCount(urlTask->countOfBytesExpectedToSend());
        uploadToken_ = observeSide(uploadProgress_, &ZVHTTPAsyncTask::uploadProgressBlock_);
        observingUpload_ = true;
        observe = true;
      }
    }
    if (downloadProgressBlock_) {
      downloadProgress_->setTotalUnitCount(urlTask->countOfBytesExpectedToReceive());
      downloadToken_ = observeSide(downloadProgress_, &ZVHTTPAsyncTask::downloadProgressBlock_);
      observingDownload_ = true;
      observe = true;
    }
  }
  if (getWithUpload) {
    ZVLOG(ZVLOG_ZelvoSDK_HTTP_Async_Task, ZVSDKLogLevelDebug, "upload progress requested for a GET method");
  }
  if (observe) {
    urlTask->setCountersObserver([weakSelf](const platform::URLSessionTask& t) {
      if (auto self = weakSelf.lock()) self->countersChanged(t);
    });
  }
}

// The counts are set outside the lock because a changed fraction calls the observers, which lock
// mutex_ themselves. With 1000 bytes expected and 250 sent, the upload progress stands at 250 of
// 1000. Totals are refreshed each time, since a reply's expected size may be known only once its
// headers are in.
void ZVHTTPAsyncTask::countersChanged(const platform::URLSessionTask& urlTask) {
  bool upload, download;
  {
    std::lock_guard lock(mutex_);
    upload = observingUpload_;
    download = observingDownload_;
  }
  if (upload) {
    uploadProgress_->setTotalUnitCount(urlTask.countOfBytesExpectedToSend());
    uploadProgress_->setCompletedUnitCount(urlTask.countOfBytesSent());
  }
  if (download) {
    downloadProgress_->setTotalUnitCount(urlTask.countOfBytesExpectedToReceive());
    downloadProgress_->setCompletedUnitCount(urlTask.countOfBytesReceived());
  }
}

// A normal end comes through here twice, from markCompleted() and from cleanup(). The flags guard
// the tokens, so the second pass removes no observer again.
void ZVHTTPAsyncTask::removeProgressObservation() {
  platform::URLSessionTaskPtr urlTask;
  {
    std::lock_guard lock(mutex_);
    if (observingUpload_) {
      uploadProgress_->removeFractionObserver(uploadToken_);
      observingUpload_ = false;
      uploadProgressBlock_ = nullptr;
    }
    if (observingDownload_) {
      downloadProgress_->removeFractionObserver(downloadToken_);
      observingDownload_ = false;
      downloadProgressBlock_ = nullptr;
    }
    urlTask = task_;
  }
  if (urlTask) urlTask->setCountersObserver(nullptr);
}
