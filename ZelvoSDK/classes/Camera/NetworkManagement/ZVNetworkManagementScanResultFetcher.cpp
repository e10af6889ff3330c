/*
 * Pages through a scan's entries by chained requests. The public fetchResults claims the fetcher
 * by creating entries_, then the private overload asks for one page, and the reply handler either
 * calls the overload again with a higher offset or ends the fetch. While the fetcher lives, a
 * claimed fetch ends through finish, which drops the claim and so lets the next fetch start. The
 * mutex guards entries_ alone and is released before a request is sent or a completion is called.
 */
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementScanResultFetcher.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementGetAPEntriesCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntriesResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

platform::ErrorPtr scanChangedError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData,
                                   ZVSDKError::mainBundleLocalizedString("Scan results changed while retrieving."));
}

}  // namespace

std::shared_ptr<ZVNetworkManagementScanResultFetcher> ZVNetworkManagementScanResultFetcher::create(
    const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVNetworkManagementScanResultFetcher>(new ZVNetworkManagementScanResultFetcher(camera));
}

bool ZVNetworkManagementScanResultFetcher::isFetching() const {
  std::lock_guard lock(mutex_);
  return entries_.has_value();
}

void ZVNetworkManagementScanResultFetcher::fetchResults(int64_t scanIdentifier, int64_t totalNumberOfEntries,
                                                        Completion completionBlock) {
  bool busy = false;
  {
    // Test and claim share one lock, so of two callers arriving together just one finds entries_
    // absent.
    std::lock_guard lock(mutex_);
    busy = entries_.has_value();
    if (!busy) entries_.emplace();
  }
  // The refusal must not go through finish, which would clear the entries and the claim of the
  // fetch that is running.
  if (busy) {
    if (completionBlock) {
      completionBlock(std::nullopt,
                      ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                                ZVSDKError::mainBundleLocalizedString("Operation already in progress")));
    }
    return;
  }
  fetchResults(scanIdentifier, totalNumberOfEntries, 0, std::move(completionBlock));
}

void ZVNetworkManagementScanResultFetcher::finish(const Completion& completion, std::optional<Entries> entries,
                                                  platform::ErrorPtr error) {
  {
    // The claim is dropped before the completion runs, and the lock with it, so the completion may
    // start the next fetch itself without being refused or blocking on the mutex.
    std::lock_guard lock(mutex_);
    entries_.reset();
  }
  if (completion) completion(std::move(entries), std::move(error));
}

// Expects the claim to be held and startOffset to equal the number of entries already collected.
void ZVNetworkManagementScanResultFetcher::fetchResults(int64_t scanIdentifier, int64_t totalNumberOfEntries,
                                                        int64_t startOffset, Completion completionBlock) {
  const auto camera = camera_.lock();
  if (!camera) {
    finish(completionBlock, std::nullopt,
           ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("Camera is gone")));
    return;
  }
  std::weak_ptr<ZVNetworkManagementScanResultFetcher> weak = weak_from_this();
  // Asks for the whole remainder and leaves the page size to the camera. With a total of 25 and
  // replies of 10, the requests are 25 from offset 0, 15 from offset 10 and 5 from offset 20.
  auto command = std::make_shared<ZVNetworkManagementGetAPEntriesCommand>(scanIdentifier, startOffset,
                                                                         totalNumberOfEntries - startOffset);
  camera->processCommand(command, [weak, scanIdentifier, totalNumberOfEntries, startOffset,
                                   completionBlock](ZVCommandResponsePtr response) {
    const auto self = weak.lock();
    if (!self) return;
    if (!response) response = std::make_shared<ZVCommandResponse>();
    if (response->error()) {
      self->finish(completionBlock, std::nullopt, response->error());
      return;
    }
    const auto page = response->data().objectAs<ZVNetworkManagementAPEntriesResult>();
    // Offsets count within one scan, so a page of another scan would leave gaps or duplicates in
    // the list.
    if (!page || page->scanIdentifier() != scanIdentifier) {
      self->finish(completionBlock, std::nullopt, scanChangedError());
      return;
    }
    const auto pageSize = static_cast<int64_t>(page->scanEntries().size());
    ZVLOG(ZVLOG_ZelvoSDK_Network_Management, ZVSDKLogLevelDebug,
          "Received (%lu) entries. Current offset (%ld), total entries (%ld)", static_cast<unsigned long>(pageSize),
          static_cast<long>(startOffset), static_cast<long>(totalNumberOfEntries));
    const int64_t nextOffset = startOffset + pageSize;
    // A total of zero passes this check: 0 + 0 is not less than 0, so one empty page completes the
    // fetch with an empty list.
    if (pageSize == 0 && nextOffset < totalNumberOfEntries) {
      self->finish(completionBlock, std::nullopt, scanChangedError());
      return;
    }
    Entries collected;
    {
      std::lock_guard lock(self->mutex_);
      if (!self->entries_) self->entries_.emplace();
      self->entries_->insert(self->entries_->end(), page->scanEntries().begin(), page->scanEntries().end());
      // Copied under the lock, and just for the last page, because finish clears entries_ before
      // it hands the list on.
      if (nextOffset >= totalNumberOfEntries) collected = *self->entries_;
    }
    if (nextOffset < totalNumberOfEntries) {
      // Called without the lock, since the overload takes it again through finish when the camera
      // is gone.
      self->fetchResults(scanIdentifier, totalNumberOfEntries, nextOffset, completionBlock);
      return;
    }
    self->finish(completionBlock, std::move(collected), nullptr);
  });
}
