#pragma once
// Sends HTTP requests to one camera, one at a time and in the order submitted, through one URL
// session that caches nothing. A failed request is resent after its interval while it has
// retries left (a cancelled one never is); a request can be cancelled by its identifier, queued or
// running. Every outcome reaches the request's success or failure closure exactly once, on the
// main queue.
//
// Send and cancel from any thread. Completions, resends and cancellations run on the main queue;
// one recursive lock guards the identifier map and the list of requests waiting for a resend.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClientRequest.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVSDKURLSessionManager.h"
#include "platform/dispatch/OperationQueue.h"

class ZVHTTPCameraClient : public ZVHTTPClient, public std::enable_shared_from_this<ZVHTTPCameraClient> {
 public:
  // No URL cache, no cellular access, the legacy password masked in the session's errors and
  // trace.
  static platform::URLSessionConfiguration defaultSessionConfiguration();
  static std::shared_ptr<ZVHTTPCameraClient> create();
  // A host or a test may give its own session settings (a test sets their timeoutClock).
  static std::shared_ptr<ZVHTTPCameraClient> create(platform::URLSessionConfiguration configuration);
  // Invalidates the session, then cancels every request.
  ~ZVHTTPCameraClient() override;

  using ZVHTTPClient::sendRequest;
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                   ZVHTTPClientFailureBlock failure, uint64_t retryCount, double retryInterval,
                   ZVHTTPClientProgressBlock progress) override;
  // Sends a built request (also the resend step's entry). Null is ignored.
  void sendRequest(const std::shared_ptr<ZVHTTPCameraClientRequest>& request);

  // A queued or running request is cancelled: its failure closure gets kURLErrorCancelled once. A
  // request waiting for its resend is dropped without a call. An unknown identifier does nothing.
  void cancelRequest(const std::string& identifier) override;
  // Cancels every queued and running request and drops those waiting for a resend.
  void cancelAllRequests() override;

  const std::shared_ptr<ZVSDKURLSessionManager>& session() const { return session_; }

 private:
  explicit ZVHTTPCameraClient(platform::URLSessionConfiguration configuration);
  void requestDidEnd(const std::shared_ptr<ZVHTTPCameraClientRequest>& request, const platform::Value& object,
                     const platform::ErrorPtr& error);
  void sendPendingRetryRequest(const std::shared_ptr<ZVHTTPCameraClientRequest>& request);

  const std::shared_ptr<platform::OperationQueue> operationQueue_;
  const std::shared_ptr<ZVSDKURLSessionManager> session_;
  std::recursive_mutex mutex_;
  std::map<std::string, std::weak_ptr<ZVAsyncOperation>, std::less<>> identifierToOperationMapTable_;
  std::vector<std::shared_ptr<ZVHTTPCameraClientRequest>> arrayPendingRetryRequests_;
};
