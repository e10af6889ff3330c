#pragma once
// Collects the entries of one finished access-point scan of a camera, page by page: asks for
// every entry not yet received from the current offset, appends each page and goes on until the
// scan's total has arrived. One fetch at a time; a second one is refused, not queued.
//
// Threads: any thread may start a fetch; each page's reply is handled where it arrives (the
// transport's queue), and the completion runs there. The fetch state is guarded by a mutex. The
// camera and the fetcher are held weakly by each request: a fetcher that is gone drops the reply
// and calls no completion.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntry.h"
#include "platform/foundation/Error.h"

class ZVCamera;

class ZVNetworkManagementScanResultFetcher : public std::enable_shared_from_this<ZVNetworkManagementScanResultFetcher> {
 public:
  using Entries = std::vector<ZVNetworkManagementAPEntry>;
  // The entries in reply order, or none with the error.
  using Completion = std::function<void(std::optional<Entries> entries, platform::ErrorPtr error)>;

  static std::shared_ptr<ZVNetworkManagementScanResultFetcher> create(const std::shared_ptr<ZVCamera>& camera);

  // Refused with SDK error 8 "Operation already in progress" while a fetch runs. A page of
  // another scan ends the fetch with SDK error 9 "Scan results changed while retrieving.", and so
  // does a page without entries before the total arrived (the camera would answer the same offset
  // the same way for ever). A failed page discards what was collected.
  void fetchResults(int64_t scanIdentifier, int64_t totalNumberOfEntries, Completion completionBlock);

  bool isFetching() const;

 private:
  explicit ZVNetworkManagementScanResultFetcher(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  void fetchResults(int64_t scanIdentifier, int64_t totalNumberOfEntries, int64_t startOffset,
                    Completion completionBlock);
  // Ends the fetch, so that the next may start, then calls the completion.
  void finish(const Completion& completion, std::optional<Entries> entries, platform::ErrorPtr error);

  std::weak_ptr<ZVCamera> camera_;
  mutable std::mutex mutex_;
  // Present exactly while a fetch runs.
  std::optional<Entries> entries_;
};
