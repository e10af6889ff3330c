#pragma once
// A ZVHTTPAsyncTask whose reply stays in memory; a response serializer, when set, turns it into
// the result object (else the result is the raw body). Threading as ZVHTTPAsyncTask.

#include <memory>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPAsyncTask.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLResponseSerializer.h"

class ZVHTTPDataAsyncTask : public ZVHTTPAsyncTask {
 public:
  // The URL data task is made here, not yet started.
  static std::shared_ptr<ZVHTTPDataAsyncTask> create(std::shared_ptr<ZVSDKURLSessionManager> manager,
                                                     platform::URLRequest request, TaskCompletionHandler handler);

  const std::shared_ptr<const ZVURLResponseSerializer>& responseSerializer() const { return responseSerializer_; }
  void setResponseSerializer(std::shared_ptr<const ZVURLResponseSerializer> serializer) {
    responseSerializer_ = std::move(serializer);
  }

 protected:
  using ZVHTTPAsyncTask::ZVHTTPAsyncTask;
  platform::ErrorPtr cancellationError() const override;
  const char* logName() const override { return "request"; }

 private:
  void urlTaskDidEnd(std::optional<platform::Bytes> data, const platform::URLResponsePtr& response,
                     const platform::ErrorPtr& error);

  std::shared_ptr<const ZVURLResponseSerializer> responseSerializer_;
};
