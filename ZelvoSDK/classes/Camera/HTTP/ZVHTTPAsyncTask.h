#pragma once
// One URL-session task as a ZVAsyncTask, with progress reporting and cancellation. The subclasses
// make the URL task: ZVHTTPDataAsyncTask keeps the reply in memory, ZVHTTPDownloadAsyncTask writes
// it to a file.
//
// The caller's handler runs exactly once, asynchronously on the main queue: with the outcome, or
// with kURLErrorCancelled after cancel(), whichever comes first. Results, cancellation and
// clean-up are handled on the main queue; runWithCompletion() comes from the operation's thread,
// cancel() from any thread. Progress closures run on the session's transfer thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Utilities/ZVAsyncTask.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVSDKURLSessionManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/Progress.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

class ZVHTTPAsyncTask : public ZVAsyncTask {
 public:
  using TaskCompletionHandler =
      std::function<void(const platform::Value& responseObject, const platform::URLResponsePtr& response,
                         const platform::ErrorPtr& error)>;
  using ProgressBlock = std::function<void(const std::shared_ptr<platform::Progress>& progress)>;

  ~ZVHTTPAsyncTask() override;

  void runWithCompletion(ZVAsyncTaskCompletion completion) override;
  void cancel() override;

  bool isCanceled() const { return canceled_.load(); }
  bool haveCompleted() const;
  const platform::URLRequest& request() const { return request_; }
  // The URL task; null once the task has been cleaned up.
  platform::URLSessionTaskPtr task() const;
  const std::shared_ptr<platform::Progress>& uploadProgress() const { return uploadProgress_; }
  const std::shared_ptr<platform::Progress>& downloadProgress() const { return downloadProgress_; }

  // Set before the task runs.
  void setUploadProgressBlock(ProgressBlock block);
  void setDownloadProgressBlock(ProgressBlock block);
  // Stored and installed on the session manager, for the whole session.
  void setAuthenticationChallengeBlock(ZVSDKURLSessionManager::AuthenticationChallengeBlock block);

 protected:
  ZVHTTPAsyncTask(std::shared_ptr<ZVSDKURLSessionManager> manager, platform::URLRequest request,
                  TaskCompletionHandler handler);

  // The subclass makes its URL task once, in its create().
  void setTask(platform::URLSessionTaskPtr task);
  const std::shared_ptr<ZVSDKURLSessionManager>& manager() const { return manager_; }

  // The handler, for the one delivery: the first caller gets it, later callers get nothing.
  TaskCompletionHandler takeHandler();
  // Marks the task completed (once) and calls the run's completion.
  void markCompleted();
  // Drops the progress observation and the URL task.
  void cleanup();
  // The end of the URL task, on the main queue: logs it, hands the outcome to the handler unless
  // cancel() came first (an end by cancellation is handed on as cancelled), completes and cleans up.
  void deliverEnd(const platform::Value& object, const platform::URLResponsePtr& response,
                  const platform::ErrorPtr& error);
  // The error handed to the handler by cancel().
  virtual platform::ErrorPtr cancellationError() const;
  // "request" or "download request", for the log.
  virtual const char* logName() const = 0;

 private:
  void setUpProgress();
  void removeProgressObservation();
  void countersChanged(const platform::URLSessionTask& task);

  const std::shared_ptr<ZVSDKURLSessionManager> manager_;
  const platform::URLRequest request_;
  const std::shared_ptr<platform::Progress> uploadProgress_;
  const std::shared_ptr<platform::Progress> downloadProgress_;
  std::atomic<bool> canceled_{false};

  mutable std::mutex mutex_;
  bool completed_ = false;
  bool observingUpload_ = false;
  bool observingDownload_ = false;
  platform::Progress::Token uploadToken_ = 0;
  platform::Progress::Token downloadToken_ = 0;
  ZVAsyncTaskCompletion completion_;
  TaskCompletionHandler handler_;
  ProgressBlock uploadProgressBlock_;
  ProgressBlock downloadProgressBlock_;
  ZVSDKURLSessionManager::AuthenticationChallengeBlock authenticationChallengeBlock_;
  platform::URLSessionTaskPtr task_;
};
