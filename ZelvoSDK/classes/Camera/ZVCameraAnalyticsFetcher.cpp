/*
 * Runs one analytics fetch at a time through the injected command processor, with state_ as the
 * gate. A successful fetch leaves the gate shut until the client calls
 * restoreFetchingByClearingAnalytics(), which reopens it or marks the single fetch as used.
 */
#include "ZelvoSDK/classes/Camera/ZVCameraAnalyticsFetcher.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileGetCommand.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

std::shared_ptr<ZVCameraAnalyticsFetcher> ZVCameraAnalyticsFetcher::create(CommandProcessor processCommand,
                                                                           StatusReader analyticsReady) {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ZVCameraAnalyticsFetcher>(
      new ZVCameraAnalyticsFetcher(std::move(processCommand), std::move(analyticsReady)));
}

// A missing reader or a non-number counts as no: the number 2 gives true, the number 1 or a text
// "2" gives false.
bool ZVCameraAnalyticsFetcher::singleFetch() const {
  if (!analyticsReady_) return false;
  const platform::Value value = analyticsReady_();
  return value.isNumber() && value.toDouble() == 2;
}

void ZVCameraAnalyticsFetcher::fetchWithCompletionBlock(FetchCompletion completion) {
  if (state_ != Ready || !processCommand_) {
    if (completion) {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceAnalyticsNotReady,
                                           std::string("Analytics fetcher not ready")),
                 std::nullopt);
    }
    return;
  }
  // Set before the command is sent: a completion that runs at once may set Ready, and a later
  // assignment here would overwrite that and block further fetches.
  state_ = Fetching;
  std::weak_ptr<ZVCameraAnalyticsFetcher> weak = weak_from_this();
  processCommand_(std::make_shared<ZVAnalyticsFileGetCommand>(),
                  [weak, completion = std::move(completion)](ZVCommandResponsePtr response) {
                    auto self = weak.lock();
                    const platform::Bytes* bytes = response ? response->data().bytesPtr() : nullptr;
                    const platform::ErrorPtr error = response ? response->error() : nullptr;
                    // An empty file or a null response carries no error, so the client then gets
                    // neither error nor data.
                    if (error || !bytes || bytes->empty()) {
                      if (self) self->state_ = Ready;
                      if (completion) completion(error, std::nullopt);
                      return;
                    }
                    // state_ stays Fetching here, so the data can't be fetched again before the
                    // restore.
                    if (completion) completion(nullptr, *bytes);
                  });
}

void ZVCameraAnalyticsFetcher::restoreFetchingByClearingAnalytics(bool clear) {
  if (!clear || !processCommand_) {
    becomeReadyAfterRestore();
    return;
  }
  std::weak_ptr<ZVCameraAnalyticsFetcher> weak = weak_from_this();
  // Until this completion runs the state is unchanged, so a fetch tried after a delivered one
  // still fails. The weak pointer lets the fetcher go away meanwhile.
  processCommand_(std::make_shared<ZVAnalyticsFileClearCommand>(), [weak](ZVCommandResponsePtr) {
    if (auto self = weak.lock()) self->becomeReadyAfterRestore();
  });
}

void ZVCameraAnalyticsFetcher::becomeReadyAfterRestore() { state_ = singleFetch() ? Consumed : Ready; }
