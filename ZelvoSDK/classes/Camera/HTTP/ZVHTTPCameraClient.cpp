/*
 * Sends camera requests one after another, repeats failed ones after a delay and cancels them by
 * identifier or all together. sendRequest() wraps a request in a data task and an operation; the
 * outcome comes back to requestDidEnd(), which reports it or parks the request for another try.
 * The same request object goes through all its tries and carries the number still left. mutex_
 * guards the identifier table and the list of parked requests.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPDataAsyncTask.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"

platform::URLSessionConfiguration ZVHTTPCameraClient::defaultSessionConfiguration() {
  platform::URLSessionConfiguration configuration = platform::URLSessionConfiguration::defaultConfiguration();
  // Keeps requests meant for the camera's local address from going out over the mobile network.
  configuration.allowsCellularAccess = false;
  configuration.redactedQueryItems = ZVRedactedQueryItems();
  return configuration;
}

std::shared_ptr<ZVHTTPCameraClient> ZVHTTPCameraClient::create() { return create(defaultSessionConfiguration()); }

std::shared_ptr<ZVHTTPCameraClient> ZVHTTPCameraClient::create(platform::URLSessionConfiguration configuration) {
  return std::shared_ptr<ZVHTTPCameraClient>(new ZVHTTPCameraClient(std::move(configuration)));
}

ZVHTTPCameraClient::ZVHTTPCameraClient(platform::URLSessionConfiguration configuration)
    : operationQueue_(platform::OperationQueue::create("com.zelvo.sdk.http.camera.client")),
      session_(ZVSDKURLSessionManager::create(std::move(configuration))) {
  // One operation at a time, so requests don't overlap. A request waiting for its retry holds no
  // place: others run meanwhile, and it joins the queue anew.
  operationQueue_->setMaxConcurrentOperationCount(1);
}

ZVHTTPCameraClient::~ZVHTTPCameraClient() {
  session_->invalidateSession();
  cancelAllRequests();
}

void ZVHTTPCameraClient::sendRequest(std::optional<platform::URLRequest> urlRequest,
                                     ZVHTTPResponseSerializerPtr responseSerializer,
                                     std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                                     ZVHTTPClientFailureBlock failure, uint64_t retryCount, double retryInterval,
                                     ZVHTTPClientProgressBlock progress) {
  auto request = std::make_shared<ZVHTTPCameraClientRequest>();
  request->urlRequest = std::move(urlRequest);
  request->responseSerializer = std::move(responseSerializer);
  request->identifier = std::move(identifier);
  request->retryCount = retryCount;
  request->retryInterval = retryInterval;
  request->successBlock = std::move(success);
  request->failureBlock = std::move(failure);
  request->uploadProgressBlock = std::move(progress);
  sendRequest(request);
}

void ZVHTTPCameraClient::sendRequest(const std::shared_ptr<ZVHTTPCameraClientRequest>& request) {
  // A request without a URL request ends here, with neither block called.
  if (!request || !request->urlRequest) return;
  if (!request->responseSerializer) {
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelDebug, "warning: no response serializer provided");
  }
  // The handler keeps the client and the request alive until the request has ended.
  auto self = shared_from_this();
  auto task = ZVHTTPDataAsyncTask::create(
      session_, *request->urlRequest,
      [self, request](const platform::Value& object, const platform::URLResponsePtr&, const platform::ErrorPtr& error) {
        self->requestDidEnd(request, object, error);
      });
  task->setResponseSerializer(request->responseSerializer);
  task->setUploadProgressBlock(request->uploadProgressBlock);
  task->setDownloadProgressBlock(request->downloadProgressBlock);
  auto operation = ZVAsyncOperation::create(task);

  std::lock_guard lock(mutex_);
  // Entered before the operation is queued, under the same lock. A retry puts its new operation in
  // place of the old one; so does another request with the same identifier, and cancelRequest()
  // then finds the newer.
  if (request->identifier) identifierToOperationMapTable_[*request->identifier] = operation;
  operationQueue_->addOperation(operation);
}

// With a retryCount of 2, the first failure lowers it to 1 and the second to 0, each followed by
// another send; the third calls failureBlock. Earlier errors are only logged, and a cancelled
// request is not repeated.
void ZVHTTPCameraClient::requestDidEnd(const std::shared_ptr<ZVHTTPCameraClientRequest>& request,
                                       const platform::Value& object, const platform::ErrorPtr& error) {
  if (!error) {
    if (request->successBlock) request->successBlock(shared_from_this(), object);
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelError, "error: %s", ZVRedactedErrorDescription(error).c_str());
  const bool cancelled = error->is(platform::kURLErrorDomain, platform::kURLErrorCancelled);
  if (!cancelled && request->retryCount != 0) {
    request->retryCount -= 1;
    {
      std::lock_guard lock(mutex_);
      arrayPendingRetryRequests_.push_back(request);
    }
    auto self = shared_from_this();
    platform::DispatchQueue::main()->asyncAfter(request->retryInterval,
                                                [self, request] { self->sendPendingRetryRequest(request); });
    return;
  }
  if (request->failureBlock) request->failureBlock(shared_from_this(), error);
}

// The timer itself is not stopped by a cancellation; being in the list is what permits the resend.
// The search compares pointers, so requests sharing an identifier are not confused.
void ZVHTTPCameraClient::sendPendingRetryRequest(const std::shared_ptr<ZVHTTPCameraClientRequest>& request) {
  std::lock_guard lock(mutex_);
  auto it = std::find(arrayPendingRetryRequests_.begin(), arrayPendingRetryRequests_.end(), request);
  if (it == arrayPendingRetryRequests_.end()) return;  // cancelled while it waited
  arrayPendingRetryRequests_.erase(it);
  sendRequest(request);
}

void ZVHTTPCameraClient::cancelRequest(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  auto it = identifierToOperationMapTable_.find(identifier);
  std::shared_ptr<ZVAsyncOperation> operation;
  if (it != identifierToOperationMapTable_.end()) {
    operation = it->second.lock();
    identifierToOperationMapTable_.erase(it);
  }
  // A request waiting for its retry has no unfinished operation, so the search goes on in the list
  // of parked requests.
  if (operation && !operation->isFinished()) {
    // Queued or running alike: the request ends now, once, as cancelled.
    operation->cancel();
    return;
  }
  auto pending = std::find_if(arrayPendingRetryRequests_.begin(), arrayPendingRetryRequests_.end(),
                              [&](const auto& r) { return r->identifier && *r->identifier == identifier; });
  if (pending != arrayPendingRetryRequests_.end()) arrayPendingRetryRequests_.erase(pending);
}

void ZVHTTPCameraClient::cancelAllRequests() {
  std::lock_guard lock(mutex_);
  // Waiting operations first: cancelling the running one frees the queue, and whatever still
  // waits must already be marked by then, or it would start and send.
  const auto operations = operationQueue_->operations();
  // With A running and B and C waiting behind it, the order is C, B, A.
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) (*it)->cancel();
  identifierToOperationMapTable_.clear();
  // Retry timers still to fire find their request gone and send nothing.
  arrayPendingRetryRequests_.clear();
}
