#pragma once
// One start (option true) or stop (option false) of a datagram reader, run as one operation of
// the downloader's queue. The reader's result goes, on the main queue, to the completion handler
// and then to the operation, which finishes. A task that was cancelled, or released, before its
// reader answered reports nothing: a newer request has replaced it. The reader's work itself goes
// on to its end.

#include <atomic>
#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagramReader.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncTask.h"
#include "platform/foundation/Error.h"

class ZVDatagramReaderAsyncTask final : public ZVAsyncTask {
 public:
  using CompletionHandler = std::function<void(const platform::ErrorPtr& error)>;

  static std::shared_ptr<ZVDatagramReaderAsyncTask> create(std::shared_ptr<ZVLTPDatagramReader> datagramReader,
                                                           bool option);

  void runWithCompletion(ZVAsyncTaskCompletion completion) override;
  // Drops the result still to come; the reader's work is not interrupted.
  void cancel() override { cancelled_.store(true); }

  bool option() const { return option_; }
  const std::shared_ptr<ZVLTPDatagramReader>& datagramReader() const { return datagramReader_; }
  // Set before the task runs.
  void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

 private:
  ZVDatagramReaderAsyncTask(std::shared_ptr<ZVLTPDatagramReader> datagramReader, bool option)
      : option_(option), datagramReader_(std::move(datagramReader)) {}

  const bool option_;
  const std::shared_ptr<ZVLTPDatagramReader> datagramReader_;
  CompletionHandler completionHandler_;
  std::atomic<bool> cancelled_{false};
};
