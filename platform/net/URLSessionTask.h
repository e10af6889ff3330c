#pragma once
// One load of a URL session: a data task (reply in memory), an upload task (a body sent from
// memory or a file, reply in memory) or a download task (reply to a temporary file), in the
// manner of NSURLSessionTask. A download whose HTTP reply is not a success (2xx) ends with
// kURLErrorBadServerResponse and the reply's response, its body never taken for the file; one
// that outgrows its bound ends with kURLErrorDataLengthExceedsMaximum. A task is made suspended; resume() starts it, suspend() pauses the
// transfer, cancel() ends it with kURLErrorCancelled. Its completion handler runs exactly once,
// on the session's delegate queue, whatever races between cancel and the end of the transfer.
// Every method is thread-safe. The byte counters observer runs on the session's transfer thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform {

class URLSessionEngine;

enum class URLSessionTaskState { Running, Suspended, Canceling, Completed };
enum class URLSessionTaskKind { Data, Upload, Download };

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  // The size of a transfer not known yet.
  static constexpr int64_t kTransferSizeUnknown = -1;

  using DataCompletion = std::function<void(std::optional<Bytes> data, URLResponsePtr response, ErrorPtr error)>;
  // `location` is a temporary file, removed once the handler returns: move it away inside.
  using DownloadCompletion =
      std::function<void(std::optional<std::filesystem::path> location, URLResponsePtr response, ErrorPtr error)>;
  using CountersObserver = std::function<void(const URLSessionTask& task)>;

  ~URLSessionTask();

  uint64_t taskIdentifier() const { return identifier_; }
  URLSessionTaskKind kind() const { return kind_; }
  const URLRequest& originalRequest() const { return request_; }
  URLSessionTaskState state() const;
  URLResponsePtr response() const;
  ErrorPtr error() const;

  int64_t countOfBytesSent() const { return bytesSent_.load(); }
  int64_t countOfBytesExpectedToSend() const { return bytesExpectedToSend_.load(); }
  int64_t countOfBytesReceived() const { return bytesReceived_.load(); }
  int64_t countOfBytesExpectedToReceive() const { return bytesExpectedToReceive_.load(); }
  // Called after any of the four counters changed.
  void setCountersObserver(CountersObserver observer);
  // The size the caller knows the reply must have (a download of a file whose size it was told):
  // a download that would write more ends with kURLErrorDataLengthExceedsMaximum. Read when the
  // task starts; unknown (kTransferSizeUnknown) leaves the bound to the reply's Content-Length.
  int64_t countOfBytesClientExpectsToReceive() const { return bytesClientExpectsToReceive_.load(); }
  void setCountOfBytesClientExpectsToReceive(int64_t bytes) { bytesClientExpectsToReceive_.store(bytes); }

  void resume();
  void suspend();
  void cancel();

 private:
  friend class URLSession;
  friend class URLSessionEngine;

  struct Body {
    std::optional<Bytes> bytes;
    std::optional<std::filesystem::path> file;
  };

  URLSessionTask(uint64_t identifier, URLSessionTaskKind kind, URLRequest request, Body body,
                 std::shared_ptr<URLSessionEngine> engine, DispatchQueuePtr delegateQueue);

  // Engine side. finish() delivers at most once; the first caller wins.
  void finish(std::optional<Bytes> data, std::optional<std::filesystem::path> location, URLResponsePtr response,
              ErrorPtr error);
  void setCounters(int64_t sent, int64_t expectedToSend, int64_t received, int64_t expectedToReceive);

  const uint64_t identifier_;
  const URLSessionTaskKind kind_;
  const URLRequest request_;
  const Body body_;
  const std::shared_ptr<URLSessionEngine> engine_;
  const DispatchQueuePtr delegateQueue_;

  mutable std::mutex mutex_;
  URLSessionTaskState state_ = URLSessionTaskState::Suspended;
  bool started_ = false;
  bool finished_ = false;
  URLResponsePtr response_;
  ErrorPtr error_;
  DataCompletion dataCompletion_;
  DownloadCompletion downloadCompletion_;
  std::shared_ptr<CountersObserver> countersObserver_;

  std::atomic<int64_t> bytesSent_{0};
  std::atomic<int64_t> bytesExpectedToSend_{kTransferSizeUnknown};
  std::atomic<int64_t> bytesReceived_{0};
  std::atomic<int64_t> bytesExpectedToReceive_{kTransferSizeUnknown};
  std::atomic<int64_t> bytesClientExpectsToReceive_{kTransferSizeUnknown};
};

using URLSessionTaskPtr = std::shared_ptr<URLSessionTask>;

}  // namespace platform
