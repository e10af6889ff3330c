/*
 * Downloads a reply to a temporary file and puts it at the destination. The work is split over two
 * queues: the session's callback moves the file at once, then the outcome goes to the main queue
 * for deliverEnd(). A weak pointer links the two steps, so a task dropped in between reports
 * nothing.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPDownloadAsyncTask.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>


ZVHTTPDownloadAsyncTask::ZVHTTPDownloadAsyncTask(std::shared_ptr<ZVSDKURLSessionManager> manager,
                                                 platform::URLRequest request, std::filesystem::path destination,
                                                 TaskCompletionHandler handler)
    : ZVHTTPAsyncTask(std::move(manager), std::move(request), std::move(handler)),
      urlDestination_(std::move(destination)) {}

std::shared_ptr<ZVHTTPDownloadAsyncTask> ZVHTTPDownloadAsyncTask::create(std::shared_ptr<ZVSDKURLSessionManager> manager,
                                                                         platform::URLRequest request,
                                                                         std::filesystem::path destinationLocation,
                                                                         TaskCompletionHandler handler,
                                                                         int64_t expectedSize) {
  // Manager and request are passed as copies because both are used again below.
  auto task = std::shared_ptr<ZVHTTPDownloadAsyncTask>(
      new ZVHTTPDownloadAsyncTask(manager, request, std::move(destinationLocation), std::move(handler)));
  if (!manager) return task;
  std::weak_ptr<ZVHTTPDownloadAsyncTask> weak = task;
  task->setTask(manager->downloadTaskWithRequest(
      std::move(request), [weak](std::optional<std::filesystem::path> location, platform::URLResponsePtr response,
                                 platform::ErrorPtr error) {
        auto self = weak.lock();
        // With the task gone the file is not moved, and the destination stays as it was.
        if (!self) return;
        // The temporary file is gone once this returns: move it now, report on the main queue.
        if (!error && location) error = self->moveDownload(*location);
        platform::DispatchQueue::main()->async([weak, response, error] {
          if (auto strong = weak.lock()) strong->urlTaskDidEnd(response, error);
        });
      }));
  // Set before the task is returned, so the size limit is in place before the caller can start the
  // transfer.
  if (task->task()) task->task()->setCountOfBytesClientExpectsToReceive(expectedSize);
  return task;
}

platform::ErrorPtr ZVHTTPDownloadAsyncTask::moveDownload(const std::filesystem::path& location) const {
  std::error_code ec;
  // rename() replaces an existing file in one step. Across file systems the copy goes to a hidden
  // file beside the destination first, so that a copy that fails half-way (a full disk) leaves the
  // file already there whole.
  std::filesystem::rename(location, urlDestination_, ec);
  // Rename cannot cross file systems; any other error skips this branch and is returned below.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    // A bare name such as clip.mp4 has no parent path, so its staging file goes to the current
    // folder.
    const auto folder = urlDestination_.has_parent_path() ? urlDestination_.parent_path() : std::filesystem::path(".");
    // For /a/clip.mp4 this gives /a/.clip.mp4.XXXXXX. The call below overwrites the six X in place
    // with a unique ending, so the string must be writable.
    std::string staging = (folder / ("." + urlDestination_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
    if (fd < 0) return platform::Error::fromErrno(errno, "moving the download");
    ::close(fd);
    // The staging file already exists, empty, from the call above; without the overwrite option
    // the copy would fail.
    std::filesystem::copy_file(location, staging, std::filesystem::copy_options::overwrite_existing, ec);
    // Both names are in one folder, so this rename replaces the destination in one step.
    if (!ec) std::filesystem::rename(staging, urlDestination_, ec);
    if (ec) {
      // A separate code keeps the cleanup from overwriting the error that is to be reported.
      std::error_code ignored;
      std::filesystem::remove(staging, ignored);
    } else {
      std::filesystem::remove(location, ec);
    }
  }
  return ec ? platform::Error::fromErrno(ec.value(), "moving the download") : nullptr;
}

void ZVHTTPDownloadAsyncTask::urlTaskDidEnd(const platform::URLResponsePtr& response, const platform::ErrorPtr& error) {
  deliverEnd(platform::Value(), response, error);
}
