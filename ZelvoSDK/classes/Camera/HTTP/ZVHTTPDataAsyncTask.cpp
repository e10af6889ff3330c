/*
 * Runs a URL data task and turns its reply into a result object. The session's callback hops to
 * the main queue, where urlTaskDidEnd() picks the serializer's object or the raw body and passes
 * it to deliverEnd().
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPDataAsyncTask.h"

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "platform/net/URLError.h"

std::shared_ptr<ZVHTTPDataAsyncTask> ZVHTTPDataAsyncTask::create(std::shared_ptr<ZVSDKURLSessionManager> manager,
                                                                 platform::URLRequest request,
                                                                 TaskCompletionHandler handler) {
  auto task = std::shared_ptr<ZVHTTPDataAsyncTask>(new ZVHTTPDataAsyncTask(manager, request, std::move(handler)));
  if (!manager) return task;
  // The handler holds the task weakly, so a pending reply does not keep alive a task its owner has
  // dropped; such a reply is discarded.
  std::weak_ptr<ZVHTTPDataAsyncTask> weak = task;
  task->setTask(manager->dataTaskWithRequest(
      std::move(request),
      [weak](std::optional<platform::Bytes> data, platform::URLResponsePtr response, platform::ErrorPtr error) {
        // Shared, so copying the queued closure copies a pointer and not the body, and the bytes
        // can still be moved out there.
        auto body = std::make_shared<std::optional<platform::Bytes>>(std::move(data));
        platform::DispatchQueue::main()->async([weak, body, response, error] {
          if (auto self = weak.lock()) self->urlTaskDidEnd(std::move(*body), response, error);
        });
      }));
  return task;
}

platform::ErrorPtr ZVHTTPDataAsyncTask::cancellationError() const {
  return platform::makeURLError(platform::kURLErrorCancelled, ZVRedactedURLString(request().url()));
}

void ZVHTTPDataAsyncTask::urlTaskDidEnd(std::optional<platform::Bytes> data, const platform::URLResponsePtr& response,
                                        const platform::ErrorPtr& urlError) {
  platform::Value object;
  platform::ErrorPtr error;
  // After a transfer error the serializer is skipped: bytes that did arrive are passed on raw,
  // together with that error.
  if (!urlError && responseSerializer_) {
    object = responseSerializer_->objectForResponse(response, data, &error);
  } else {
    if (data) object = platform::Value(std::move(*data));
    error = urlError;
  }
  deliverEnd(object, response, error);
}
