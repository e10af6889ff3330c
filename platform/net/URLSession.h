#pragma once
// A URL session in the manner of NSURLSession, over libcurl: one curl multi handle served by the
// session's own transfer thread. Tasks are made suspended (resume() starts them); completion
// handlers and delegate calls run on the delegate queue (a serial queue of the session's own
// unless one is given). Methods may be called from any thread.
//
// Each request's time-out counts the seconds in which no byte moves; libcurl enforces it, or the
// configuration's timeoutClock when one is set. Redirects are followed over HTTP and HTTPS only,
// proxies from the environment are not used, and nothing is cached.

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

namespace platform {

class URLSessionEngine;

class URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  // The session holds its delegate until it is invalidated.
  static std::shared_ptr<URLSession> create(URLSessionConfiguration configuration,
                                            std::shared_ptr<URLSessionDelegate> delegate = nullptr,
                                            DispatchQueuePtr delegateQueue = nullptr);
  // Destroying a session that is still valid cancels its tasks.
  ~URLSession();

  const URLSessionConfiguration& configuration() const { return configuration_; }
  const DispatchQueuePtr& delegateQueue() const { return delegateQueue_; }

  URLSessionTaskPtr dataTask(URLRequest request, URLSessionTask::DataCompletion completion);
  URLSessionTaskPtr uploadTask(URLRequest request, Bytes body, URLSessionTask::DataCompletion completion);
  URLSessionTaskPtr uploadTask(URLRequest request, std::filesystem::path file, URLSessionTask::DataCompletion completion);
  URLSessionTaskPtr downloadTask(URLRequest request, URLSessionTask::DownloadCompletion completion);

  // Cancels every task and returns once the session's transfer thread has ended (at once on that
  // thread); the delegate then hears didBecomeInvalid. Tasks made afterwards end at once with
  // kURLErrorCancelled.
  void invalidateAndCancel();
  // Lets running tasks finish, refuses new ones, then tells the delegate.
  void finishTasksAndInvalidate();
  bool isInvalidated() const;

 private:
  URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
             DispatchQueuePtr delegateQueue);
  URLSessionTaskPtr makeTask(URLSessionTaskKind kind, URLRequest request, URLSessionTask::Body body);
  void invalidate(bool cancelTasks);

  const URLSessionConfiguration configuration_;
  const DispatchQueuePtr delegateQueue_;
  std::shared_ptr<URLSessionEngine> engine_;
  mutable std::mutex mutex_;
  std::shared_ptr<URLSessionDelegate> delegate_;
  bool invalidated_ = false;
};

}  // namespace platform
