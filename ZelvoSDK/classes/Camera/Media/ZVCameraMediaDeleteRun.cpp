/*
 * Deletes a list of media and believes the camera's own list, not the delete replies, about what
 * is gone. run issues the deletes, itemDeleted sorts the replies into lastErrors_ or toVerify_,
 * and verify takes confirmed items out of remaining_. The dispatch group holds back the last
 * verification until the replies and earlier verifications are in. finish then either starts a new
 * run for what remains or reports it. The runs share lastErrors_ and the completion; the other
 * state belongs to one run.
 */
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaDeleteRun.h"

#include <algorithm>
#include <set>
#include <string>

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The key by which listed media and this run's items are compared. A missing part becomes "(null)"
// on both sides, so items lacking the same part still match.
std::string pathOf(const ZVCameraMedia& media) {
  return media.folder.value_or("(null)") + "/" + media.name.value_or("(null)");
}

}  // namespace

platform::ErrorPtr ZVCameraMediaDeleteRun::stillPresentError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::string("The media is still on the camera"));
}

platform::ErrorPtr ZVCameraMediaDeleteRun::listWithoutMediaError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("The camera's media list could not be read"));
}

void ZVCameraMediaDeleteRun::start(std::weak_ptr<ZVCamera> camera, MediaList media, uint64_t retries,
                                   ZVCameraMediaInterface::DeleteProgress progress,
                                   ZVCameraMediaInterface::ArrayDeleteCompletion completion) {
  // The constructor is private, so make_shared can't reach it. Nobody stores the run: the
  // callbacks that capture self keep it alive after this returns.
  std::shared_ptr<ZVCameraMediaDeleteRun> run(new ZVCameraMediaDeleteRun(
      std::move(camera), std::move(media), retries, std::move(progress), std::move(completion),
      std::make_shared<LastErrors>()));
  run->run();
}

// remaining_ is copied from the member media_, not from the moved-from parameter, so media_ must
// stay declared before remaining_.
ZVCameraMediaDeleteRun::ZVCameraMediaDeleteRun(std::weak_ptr<ZVCamera> camera, MediaList media, uint64_t retries,
                                               ZVCameraMediaInterface::DeleteProgress progress,
                                               ZVCameraMediaInterface::ArrayDeleteCompletion completion,
                                               std::shared_ptr<LastErrors> lastErrors)
    : camera_(std::move(camera)),
      media_(std::move(media)),
      retries_(retries),
      progress_(std::move(progress)),
      completion_(std::move(completion)),
      lastErrors_(std::move(lastErrors)),
      remaining_(media_) {}

void ZVCameraMediaDeleteRun::run() {
  const auto self = shared_from_this();
  for (size_t position = 1; position <= media_.size(); ++position) {
    const ZVCameraMediaPtr& item = media_[position - 1];
    const auto camera = camera_.lock();
    if (!camera) return;
    // Entered before sending, so a reply that comes at once still finds its entry to leave.
    group_.enter();
    ZVCameraMediaInterface(camera).deleteMediaItem(item, [self, item](platform::ErrorPtr error) {
      // Replies for a camera that is gone end the run here.
      if (!self->camera_.lock()) return;
      // Must come before leave, or the last verification could start without this item in
      // toVerify_.
      self->itemDeleted(item, error);
      self->group_.leave();
    });
    // Covers just the deletes accepted by the time the list arrives; later ones wait for the next
    // verification. Being in the group, it also ends before the last one starts.
    if (position % ZVCameraMediaInterface::kVerificationBatch == 0) {
      group_.enter();
      verify([self] { self->group_.leave(); });
    }
  }
  group_.notify(platform::DispatchQueue::main(), [self] {
    if (!self->camera_.lock()) return;
    self->verify([self] { self->finish(); });
  });
}

void ZVCameraMediaDeleteRun::itemDeleted(const ZVCameraMediaPtr& item, const platform::ErrorPtr& error) {
  uint64_t percent = 0;
  {
    std::lock_guard lock(mutex_);
    ++finished_;
    // Counts failed deletes too and drops the fraction: 3 replies of 8 give 37.5, reported as 37.
    percent = static_cast<uint64_t>(static_cast<float>(finished_) / static_cast<float>(media_.size()) * 100.0f);
    // An invalid-data reply may come from a delete that went through: the list decides.
    if (error && !error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData)) {
      (*lastErrors_)[item.get()] = error;
    } else {
      // The map outlives a run, so an error left by an earlier run has to be cleared once the
      // camera takes the delete.
      lastErrors_->erase(item.get());
      toVerify_.push_back(item);
    }
  }
  // Called outside the lock, so a slow callback doesn't hold up other replies. Retry runs have no
  // progress callback.
  if (progress_) progress_(item, percent, error);
}

void ZVCameraMediaDeleteRun::verify(std::function<void()> done) {
  const auto camera = camera_.lock();
  if (!camera) return;
  const auto self = shared_from_this();
  ZVCameraMediaInterface(camera).requestMediaListWithCompletion(
      [self, done = std::move(done)](std::optional<MediaList> listed, platform::ErrorPtr error) {
        // A reply that is no list (the multi-card form's empty array, for one) confirms nothing:
        // reading it as an empty list would report every item deleted.
        if (!error && !listed) error = listWithoutMediaError();
        {
          std::lock_guard lock(self->mutex_);
          // Also stores null after a good reply, so finish sees the outcome of the latest
          // verification only.
          self->verificationError_ = error;
          if (!error) {
            std::set<std::string> paths;
            for (const auto& media : listed.value_or(MediaList())) {
              if (media) paths.insert(pathOf(*media));
            }
            MediaList confirmed;
            for (const auto& item : self->toVerify_) {
              // Still listed: the item stays in toVerify_, and a later verification of this run
              // may confirm it.
              if (paths.contains(pathOf(*item))) continue;
              const auto found = ZVCameraMediaInterface::findMediaItemInArray(self->remaining_, item);
              if (!found) continue;
              std::erase(self->remaining_, found);
              confirmed.push_back(item);
            }
            // Done after the loop because the loop iterates over toVerify_.
            std::erase_if(self->toVerify_, [&confirmed](const ZVCameraMediaPtr& item) {
              return std::find(confirmed.begin(), confirmed.end(), item) != confirmed.end();
            });
          }
        }
        // Must run after the lock is released: done may be finish, which locks the same
        // non-recursive mutex.
        done();
      });
}

void ZVCameraMediaDeleteRun::finish() {
  MediaList remaining;
  platform::ErrorPtr verificationError;
  {
    std::lock_guard lock(mutex_);
    remaining = remaining_;
    verificationError = verificationError_;
  }
  if (!remaining.empty() && retries_ > 0) {
    // With retries_ at 1 and 2 of 10 items left, the new run deletes those 2 with retries_ at 0
    // and then reports whatever remains. It reports no progress, as the percentage would start
    // over.
    std::shared_ptr<ZVCameraMediaDeleteRun> next(
        new ZVCameraMediaDeleteRun(camera_, std::move(remaining), retries_ - 1, nullptr, completion_, lastErrors_));
    next->run();
    return;
  }
  if (!completion_) return;
  if (remaining.empty()) {
    completion_(std::nullopt);
    return;
  }
  ZVCameraMediaInterface::DeleteResults results;
  for (const auto& item : remaining) {
    // Found by address, which works because each run passes on the same media objects. An accepted
    // item has no entry here and falls through to the other two errors.
    const auto last = lastErrors_->find(item.get());
    platform::ErrorPtr error = last != lastErrors_->end() ? last->second
                               : verificationError        ? verificationError
                                                          : stillPresentError();
    results.push_back(std::make_shared<const ZVDeleteResults>(std::move(error), item));
  }
  completion_(std::move(results));
}
