#pragma once
// One array delete: every item's delete is issued at once (the transport sends them one after
// the other), the camera's media list is asked after every kVerificationBatch deletes and once at
// the end to confirm which items are gone, and what is still listed is deleted once more in a new
// run. The completion gets one result per item that is still there (its last delete error, the
// last verification's error, or SDK error 5 when the camera took the delete but still lists it),
// or none when all are gone. A list reply that holds no list confirms nothing (SDK error 9).
//
// Holds the camera weakly: replies that arrive after the camera object is gone are dropped and
// the run ends without a completion. Per-item replies and verifications run where the commands
// complete; the lists are guarded by the run's own lock; the end of a run is on the main queue.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaInterface.h"
#include "platform/dispatch/DispatchGroup.h"

class ZVCameraMediaDeleteRun : public std::enable_shared_from_this<ZVCameraMediaDeleteRun> {
 public:
  using MediaList = ZVCameraMediaInterface::MediaList;
  // The last delete error of each item, carried from one run to the next.
  using LastErrors = std::map<const ZVCameraMedia*, platform::ErrorPtr>;

  static void start(std::weak_ptr<ZVCamera> camera, MediaList media, uint64_t retries,
                    ZVCameraMediaInterface::DeleteProgress progress, ZVCameraMediaInterface::ArrayDeleteCompletion completion);

  // The error of an item the camera accepted to delete and still lists.
  static platform::ErrorPtr stillPresentError();
  // A verification whose reply held no media list: SDK error 9.
  static platform::ErrorPtr listWithoutMediaError();

 private:
  ZVCameraMediaDeleteRun(std::weak_ptr<ZVCamera> camera, MediaList media, uint64_t retries,
                         ZVCameraMediaInterface::DeleteProgress progress,
                         ZVCameraMediaInterface::ArrayDeleteCompletion completion, std::shared_ptr<LastErrors> lastErrors);

  void run();
  void itemDeleted(const ZVCameraMediaPtr& item, const platform::ErrorPtr& error);
  // Asks the list and confirms the accepted deletes it no longer shows; then `done`.
  void verify(std::function<void()> done);
  void finish();

  const std::weak_ptr<ZVCamera> camera_;
  const MediaList media_;
  const uint64_t retries_;
  const ZVCameraMediaInterface::DeleteProgress progress_;
  const ZVCameraMediaInterface::ArrayDeleteCompletion completion_;
  const std::shared_ptr<LastErrors> lastErrors_;
  platform::DispatchGroup group_;

  std::mutex mutex_;
  uint64_t finished_ = 0;
  MediaList toVerify_;
  MediaList remaining_;
  // Set when the last verification could not ask the list.
  platform::ErrorPtr verificationError_;
};
