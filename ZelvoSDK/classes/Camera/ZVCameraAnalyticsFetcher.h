#pragma once
// Reads the camera's analytics file and, when the client says so, clears it. States:
//   0 ready: a fetch may start;
//   1 the camera allows a single fetch and it has been consumed: no further fetch;
//   2 a fetch is running, or has delivered its data and waits for restoreFetchingByClearingAnalytics().
// A fetch in any state but 0 fails at once with SDK error 14 "Analytics fetcher not ready". A
// failed or empty fetch makes it ready again; a restore makes it ready, or consumed when the
// camera reports analytics-ready value 2 (single fetch). A failed clear is ignored.
//
// The camera hands it the way to run a command (its processCommand) and to read its
// "status/system/analytics_ready" value; both are called from the queue the fetcher is used on
// (the main queue), where the commands' completions arrive too.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraAnalyticsFetcher : public std::enable_shared_from_this<ZVCameraAnalyticsFetcher> {
 public:
  using CommandProcessor = std::function<void(std::shared_ptr<ZVCommand>, ZVCommandCompletionBlock)>;
  using StatusReader = std::function<platform::Value()>;
  using FetchCompletion = std::function<void(platform::ErrorPtr error, std::optional<platform::Bytes> data)>;

  enum State : uint64_t { Ready = 0, Consumed = 1, Fetching = 2 };

  static std::shared_ptr<ZVCameraAnalyticsFetcher> create(CommandProcessor processCommand,
                                                          StatusReader analyticsReady);

  uint64_t state() const { return state_; }
  // The camera reports analytics-ready value 2.
  bool singleFetch() const;

  void fetchWithCompletionBlock(FetchCompletion completion);
  void restoreFetchingByClearingAnalytics(bool clear);

 private:
  ZVCameraAnalyticsFetcher(CommandProcessor processCommand, StatusReader analyticsReady)
      : processCommand_(std::move(processCommand)), analyticsReady_(std::move(analyticsReady)) {}
  void becomeReadyAfterRestore();

  const CommandProcessor processCommand_;
  const StatusReader analyticsReady_;
  uint64_t state_ = Ready;
};
