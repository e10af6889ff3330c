#pragma once
// The transfer side of a URL session: one libcurl multi handle driven by one thread of its own.
// Every curl handle is touched on that thread only; other threads hand it work through post(),
// which wakes it. Used by URLSession and URLSessionTask only.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/URLSessionConfiguration.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/net/URLSessionTask.h"

namespace platform {

class URLSessionEngine : public std::enable_shared_from_this<URLSessionEngine> {
 public:
  using ChallengeHandler =
      std::function<void(const URLAuthenticationChallenge& challenge, URLSessionDelegate::ChallengeCompletion completion)>;

  static std::shared_ptr<URLSessionEngine> create(URLSessionConfiguration configuration);
  ~URLSessionEngine();

  const URLSessionConfiguration& configuration() const { return configuration_; }
  // Asked before each HTTPS transfer; without one the server is verified as usual.
  void setChallengeHandler(ChallengeHandler handler);

  void start(const URLSessionTaskPtr& task);
  void cancel(const URLSessionTaskPtr& task);
  void pause(const URLSessionTaskPtr& task);
  void unpause(const URLSessionTaskPtr& task);

  // Refuses new transfers; cancels the running ones when asked. `whenIdle` runs once no transfer
  // is left and the thread has stopped.
  void shutdown(bool cancelTransfers, std::function<void()> whenIdle);
  // After a shutdown that cancels: waits until the thread has ended, its TLS library state freed
  // with it, so that none of it is still in use when the caller goes on (or the process exits).
  // Does nothing on the engine's own thread.
  void waitUntilStopped();

  // An error of the URL-loading domain for `url`, its redacted items masked.
  ErrorPtr errorFor(int64_t code, const URL& url) const;

 private:
  struct Transfer;
  explicit URLSessionEngine(URLSessionConfiguration configuration);

  // Queues `work` for the transfer thread; false when the thread has stopped.
  bool post(std::function<void()> work);
  void run();
  void begin(const URLSessionTaskPtr& task, bool trustServer);
  void complete(uint64_t identifier, int curlResult);
  void abort(uint64_t identifier, int64_t urlErrorCode);
  void finishTransfer(std::map<uint64_t, std::unique_ptr<Transfer>>::iterator it, int64_t urlErrorCode);
  void armTimeout(Transfer& transfer, std::chrono::nanoseconds delay);
  void checkTimeout(uint64_t identifier);
  void noteActivity(Transfer& transfer);

  static size_t onWrite(char* data, size_t size, size_t count, void* user);
  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static size_t onRead(char* buffer, size_t size, size_t count, void* user);
  static int onSeek(void* user, int64_t offset, int origin);
  static int onProgress(void* user, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal, int64_t uploadNow);
  static int onDebug(void* handle, int type, char* data, size_t size, void* user);
  static int onSSLContext(void* handle, void* sslContext, void* user);

  const URLSessionConfiguration configuration_;
  const bool verbose_;
  void* multi_ = nullptr;  // CURLM*

  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
  bool accepting_ = true;
  bool stopRequested_ = false;
  bool stopped_ = false;
  std::function<void()> whenIdle_;
  ChallengeHandler challengeHandler_;
  std::mutex joinMutex_;
  std::thread thread_;

  // Transfer thread only.
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace platform
