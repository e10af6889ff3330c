#pragma once
// A ZVHTTPAsyncTask whose reply goes to a file: once downloaded it replaces whatever lies at the
// destination. The handler gets no result object, the response, and the transfer's or the move's
// error. A reply that is not a success, or that outgrows the item's size, fails the transfer and
// leaves the destination as it was. Threading as ZVHTTPAsyncTask.

#include <filesystem>
#include <memory>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPAsyncTask.h"

class ZVHTTPDownloadAsyncTask : public ZVHTTPAsyncTask {
 public:
  // `expectedSize` is the size the camera listed for the item, when known: the download may not
  // write more.
  static std::shared_ptr<ZVHTTPDownloadAsyncTask> create(
      std::shared_ptr<ZVSDKURLSessionManager> manager, platform::URLRequest request,
      std::filesystem::path destinationLocation, TaskCompletionHandler handler,
      int64_t expectedSize = platform::URLSessionTask::kTransferSizeUnknown);

  const std::filesystem::path& urlDestination() const { return urlDestination_; }

 protected:
  ZVHTTPDownloadAsyncTask(std::shared_ptr<ZVSDKURLSessionManager> manager, platform::URLRequest request,
                          std::filesystem::path destination, TaskCompletionHandler handler);
  const char* logName() const override { return "download request"; }

 private:
  // Runs on the session's delegate queue, while the temporary file still exists.
  [[nodiscard]] platform::ErrorPtr moveDownload(const std::filesystem::path& location) const;
  void urlTaskDidEnd(const platform::URLResponsePtr& response, const platform::ErrorPtr& error);

  const std::filesystem::path urlDestination_;
};
