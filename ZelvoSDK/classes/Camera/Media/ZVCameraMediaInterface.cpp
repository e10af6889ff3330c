/*
 * Turns media requests into camera commands and their responses into lists, metadata, URLs or
 * plain errors. Most requests go through send, which locks the weakly held camera for the call and
 * answers with an error when it is gone; the URL getters instead block for an answer and return
 * nothing on failure. Array and group deletes are handed to ZVCameraMediaDeleteRun, which calls
 * back into deleteMediaItem, requestMediaListWithCompletion and findMediaItemInArray. Callbacks
 * capture what they need and not this object, so a short-lived interface can start a request and
 * go away.
 */
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaInterface.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPhotoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteAllFilesCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandV3.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileGroupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteLastFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCadrixAudioURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCameraMetadataSessionFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVGlobalZVMFGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaAudioTrackURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaHighResolutionURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaLowResolutionURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV4Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV5Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaTelemetryTrackURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaThumbnailURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMultiCardMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVRAWPhotoURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaDeleteRun.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParserResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PrintableText.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URLError.h"

namespace {

platform::ErrorPtr unsupported(const char* message) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, std::string(message));
}

// Gives text even for a null error, so the result can be passed to a %s format.
std::string described(const platform::ErrorPtr& error) {
  return error ? platform::PrintableText::of(error->description(), 512) : std::string("(null)");
}

// False for null and for ZVCameraMediaTypeVideoNewNaming, which isMomentTaggable does accept.
// Items of that type therefore get the non-video answers in the frame rate and playability
// requests.
bool isVideo(const ZVCameraMediaPtr& media) { return media && media->type == ZVCameraMediaTypeVideo; }

// A refused command's response, for the completions of commands that were never sent.
void refuse(const ZVCommandCompletionBlock& completion, platform::ErrorPtr error) {
  ZVCommandResponse::completeWithError(completion, std::move(error));
}

}  // namespace

// ---- Support --------------------------------------------------------------------------------

bool ZVCameraMediaInterface::isCameraRollSupported() const {
  // A missing camera or sender manager counts as unsupported, here and in the next two checks.
  const auto camera = camera_.lock();
  const auto manager = camera ? camera->commandSenderManager() : nullptr;
  return manager && manager->canProcessCommandWithIdentifier(kZVCameraCommand_MediaList);
}

bool ZVCameraMediaInterface::isPhotoTaggingSupported() const {
  const auto camera = camera_.lock();
  const auto manager = camera ? camera->commandSenderManager() : nullptr;
  return manager && manager->canProcessCommandWithIdentifier(kZVCameraCommand_TagoraAddPhotoMoment);
}

// Decides between the two list commands for both requesting and cancelling.
bool ZVCameraMediaInterface::supportsMultiCardMediaList() const {
  const auto camera = camera_.lock();
  return camera && camera->isCommandSupported(kZVCameraCommand_MediaListEx);
}

// ---- Sending --------------------------------------------------------------------------------

void ZVCameraMediaInterface::send(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completion) const {
  const auto camera = camera_.lock();
  if (!camera) {
    // A missing camera is reported through the completion and not silently dropped, so a caller
    // waiting for its answer still gets one.
    refuse(completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string("The camera is gone")));
    return;
  }
  camera->processCommand(command, std::move(completion));
}

// Reduces a response to its error, null on success. The wrapper is never null, so the check for an
// absent completion is made when the response arrives.
void ZVCameraMediaInterface::sendForError(const std::shared_ptr<ZVCommand>& command, ErrorCompletion completion) const {
  send(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (completion) completion(response->error());
  });
}

// ---- Listing and reading --------------------------------------------------------------------

void ZVCameraMediaInterface::requestMediaListWithCompletion(MediaListCompletion completion) const {
  std::shared_ptr<ZVCommand> command;
  if (supportsMultiCardMediaList()) {
    command = std::make_shared<ZVMultiCardMediaListCommand>(false);
  } else {
    command = std::make_shared<ZVMediaListCommand>(false);
  }
  send(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (!completion) return;
    if (response->error()) {
      completion(std::nullopt, response->error());
      return;
    }
    const auto result = response->data().objectAs<ZVCameraMediaListParserResult>();
    if (!result) {
      // No list and no error means the reply held something else. Callers must keep this apart
      // from an empty list; the delete run turns it into an error of its own.
      completion(std::nullopt, nullptr);
      return;
    }
    MediaList media = result->media();
    // Undated items come first and the rest run from oldest to newest. Being stable, the sort
    // keeps the reply's order among equals: dates 5, none, 3, none become none, none, 3, 5.
    std::stable_sort(media.begin(), media.end(), [](const ZVCameraMediaPtr& a, const ZVCameraMediaPtr& b) {
      // Two undated items compare as equal, since neither comes before the other; the sort needs
      // that consistency.
      if (!a->createDate || !b->createDate) return !a->createDate && b->createDate;
      return *a->createDate < *b->createDate;
    });
    completion(std::move(media), nullptr);
  });
}

void ZVCameraMediaInterface::cancelMediaListRequest() const {
  std::shared_ptr<ZVCommand> command;
  // Has to choose as requestMediaListWithCompletion does, so that the cancel goes out in the same
  // form as the request. The flag true is what tells the two apart.
  if (supportsMultiCardMediaList()) {
    command = std::make_shared<ZVMultiCardMediaListCommand>(true);
  } else {
    command = std::make_shared<ZVMediaListCommand>(true);
  }
  send(command, nullptr);
}

void ZVCameraMediaInterface::requestMetadataForMedia(const ZVCameraMediaPtr& media, MetadataCompletion completion) const {
  const auto camera = camera_.lock();
  std::shared_ptr<ZVCommand> command;
  // With null media, the None type or no camera, command stays empty and the request is refused
  // below. A camera that is gone is thus reported as unsupported here, not as send's invalid
  // state.
  if (media && media->type != ZVCameraMediaTypeNone && camera) {
    // The order matters: a camera that can process both V5 and V4 gets V5. The oldest command is
    // used for videos only, so a photo on a camera with neither V5 nor V4 is refused.
    if (camera->canProcessCommandWithIdentifier(kZVCameraCommand_MediaMetadataV5)) {
      command = std::make_shared<ZVMediaMetadataV5Command>(media);
    } else if (camera->canProcessCommandWithIdentifier(kZVCameraCommand_MediaMetadataV4)) {
      command = std::make_shared<ZVMediaMetadataV4Command>(media);
    } else if (media->type == ZVCameraMediaTypeVideo) {
      command = std::make_shared<ZVMediaMetadataCommand>(media);
    }
  }
  if (!command) {
    if (completion) completion(nullptr, unsupported("Unsupported request."));
    return;
  }
  send(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (response->error()) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "%s", described(response->error()).c_str());
      if (completion) completion(nullptr, response->error());
      return;
    }
    if (completion) completion(ZVCameraMediaMetadata::mediaMetadataFromResponseData(response->data()), nullptr);
  });
}

void ZVCameraMediaInterface::requestVideoFrameRateForMedia(const ZVCameraMediaPtr& media,
                                                           FrameRateCompletion completion) const {
  if (!isVideo(media)) {
    // Anything but a video answers 0 at once, on the caller's thread; for a video the completion
    // runs on the background queue.
    if (completion) completion(0);
    return;
  }
  // Resolved before the hop to the queue because it needs the camera, which the block doesn't
  // hold. This part can block the caller, as urlOf waits for its answer.
  const auto url = highResolutionURLForMedia(media);
  platform::DispatchQueue::global(platform::QueuePriority::Background)->async([url, completion = std::move(completion)] {
    double rate = 0;
    // Without a URL the rate stays 0, while a file without video tracks gets kDefaultFrameRate, so
    // the two cases can be told apart as long as that default isn't 0.
    if (url) {
      // The last track decides, and its rate is rounded up after taking off 0.001: 29.97 becomes
      // 30, 30.0005 stays 30 and 30.002 becomes 31.
      const auto tracks = platform::media::URLAsset::create(*url)->tracksWithMediaType(platform::media::MediaType::Video);
      // A rate a hair above a whole number (as computed from a duration) stays that number.
      rate = tracks.empty() ? kDefaultFrameRate : std::ceil(static_cast<double>(tracks.back().nominalFrameRate) - 1e-3);
    }
    if (completion) completion(rate);
  });
}

void ZVCameraMediaInterface::requestVideoLowResolutionPlayabilityForMedia(const ZVCameraMediaPtr& media,
                                                                          PlayabilityCompletion completion) const {
  if (!completion) return;
  // Decided from the item alone, without asking the camera: a video with a low-resolution size of
  // 0 is not playable. Anything else is, null media included.
  if (isVideo(media) && media->lowResolutionMediaFileSize == 0) {
    completion(ZVCameraMediaPlayabilityStateNotPlayable);
  } else {
    completion(ZVCameraMediaPlayabilityStatePlayable);
  }
}

void ZVCameraMediaInterface::requestVideoHighResolutionPlayabilityForMedia(const ZVCameraMediaPtr& media,
                                                                           PlayabilityCompletion completion) const {
  // Null media and non-videos count as playable without a look at the file.
  if (!isVideo(media)) {
    if (completion) completion(ZVCameraMediaPlayabilityStatePlayable);
    return;
  }
  const auto url = highResolutionURLForMedia(media);
  const std::string name = platform::PrintableText::of(media->name.value_or("(null)"), 256);
  // Every outcome for a video goes through here, so the log line and the completion can't
  // disagree. It captures copies because the asset may finish loading after this method has
  // returned.
  const auto report = [completion, name](uint64_t state, int32_t level, const platform::ErrorPtr& error) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, level,
          "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 "
          "highResolutionPlayabilityState set to: %lu (%s) error: %s",
          static_cast<unsigned long>(state), name.c_str(),
          error ? platform::PrintableText::of(error->localizedDescription(), 512).c_str() : "(null)");
    if (completion) completion(state);
  };
  if (!url) {
    // No URL is a failure with no error to show; the log prints "(null)" for it.
    report(ZVCameraMediaPlayabilityStateFailed, ZVSDKLogLevelError, nullptr);
    return;
  }
  const auto asset = platform::media::URLAsset::create(*url);
  // The block holds the asset, which keeps it alive until the key has loaded and lets the block
  // read the status.
  asset->loadValuesAsynchronouslyForKeys({std::string(platform::media::kAssetKeyPlayable)}, [asset, report] {
    platform::ErrorPtr error;
    switch (asset->statusOfValueForKey(platform::media::kAssetKeyPlayable, &error)) {
      case platform::media::KeyValueStatus::Loaded:
        // Loaded means only that the value is known; the value itself still decides between
        // playable and not playable.
        report(asset->isPlayable() ? ZVCameraMediaPlayabilityStatePlayable : ZVCameraMediaPlayabilityStateNotPlayable,
               ZVSDKLogLevelDebug, error);
        break;
      case platform::media::KeyValueStatus::Failed:
        report(ZVCameraMediaPlayabilityStateFailed, ZVSDKLogLevelError, error);
        break;
      case platform::media::KeyValueStatus::Unknown:
      case platform::media::KeyValueStatus::Cancelled:
        // The caller gets the same state as for Loading below; only the log level differs.
        report(ZVCameraMediaPlayabilityStateUndetermined, ZVSDKLogLevelError, error);
        break;
      case platform::media::KeyValueStatus::Loading:
        report(ZVCameraMediaPlayabilityStateUndetermined, ZVSDKLogLevelDebug, error);
        break;
    }
  });
}

void ZVCameraMediaInterface::requestCameraMetadataSessionFilesWithCompletionBlock(SessionFilesCompletion completion) const {
  send(std::make_shared<ZVCameraMetadataSessionFileCommand>(),
       [completion = std::move(completion)](ZVCommandResponsePtr response) {
         if (!completion) return;
         // A null body without an error gives no list and no error, as distinct from an empty
         // list, which means that the reply held data but no files were read from it.
         if (response->error() || response->data().isNull()) {
           completion(std::nullopt, response->error());
           return;
         }
         std::vector<ZVCameraMetadataSessionFilePtr> files;
         ZVCameraMetadataSessionFile::metadataSessionFilesFromJSON(response->data(), files);
         completion(std::move(files), nullptr);
       });
}

void ZVCameraMediaInterface::requestGlobalZVMFForMedia(const ZVCameraMediaPtr& media, DataCompletion completion) const {
  send(std::make_shared<ZVGlobalZVMFGetCommand>(media), [completion = std::move(completion)](ZVCommandResponsePtr response) {
    // Data and error are passed on together, so the caller has to look at the error before using
    // the data.
    if (completion) completion(response->data(), response->error());
  });
}

// ---- Tags -----------------------------------------------------------------------------------

namespace {

// Refuses null, so the two moment methods can dereference the media once this check has passed.
bool isMomentTaggable(const ZVCameraMediaPtr& media) {
  return media && (media->type == ZVCameraMediaTypeVideo || media->type == ZVCameraMediaTypeVideoNewNaming);
}

// Does the same for the two photo methods. Bursts and time lapses count as photos here.
bool isPhotoTaggable(const ZVCameraMediaPtr& media) {
  return media && (media->type == ZVCameraMediaTypePhoto || media->type == ZVCameraMediaTypeBurst ||
                   media->type == ZVCameraMediaTypeTimeLapse);
}

}  // namespace

void ZVCameraMediaInterface::tagMoment(uint64_t offset, const ZVCameraMediaPtr& media, ErrorCompletion completion) const {
  // An untaggable item is refused before anything is sent, and the completion then runs before
  // this method returns.
  if (!isMomentTaggable(media)) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "Tag moment during playback only supports Videos.");
    if (completion) completion(unsupported("Tag moment during playback only supports Videos."));
    return;
  }
  // The final argument true adds the tag; deleteTagMoment sends the same command with false. A
  // missing folder or name goes out as an empty string.
  sendForError(std::make_shared<ZVTagPlaybackMomentCommand>(media->folder.value_or(""), media->name.value_or(""), offset,
                                                            true),
               std::move(completion));
}

void ZVCameraMediaInterface::deleteTagMoment(uint64_t offset, const ZVCameraMediaPtr& media,
                                             ErrorCompletion completion) const {
  if (!isMomentTaggable(media)) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "Tag moment during playback only supports Videos.");
    if (completion) completion(unsupported("Tag moment during playback only supports Videos."));
    return;
  }
  sendForError(std::make_shared<ZVTagPlaybackMomentCommand>(media->folder.value_or(""), media->name.value_or(""), offset,
                                                            false),
               std::move(completion));
}

void ZVCameraMediaInterface::tagPhotoMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const {
  if (!isPhotoTaggable(media)) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "tagPhotoMedia:completionBlock only supports photos");
    if (completion) completion(unsupported("tagPhotoMedia only supports Photos."));
    return;
  }
  // As with moments, the last argument chooses between adding the tag and, in deleteTagPhotoMedia,
  // removing it.
  sendForError(std::make_shared<ZVTagPhotoCommand>(media->folder.value_or(""), media->name.value_or(""), true),
               std::move(completion));
}

void ZVCameraMediaInterface::deleteTagPhotoMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const {
  if (!isPhotoTaggable(media)) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelError, "tagPhotoMedia:completionBlock only supports photos");
    if (completion) completion(unsupported("tagPhotoMedia only supports Photos."));
    return;
  }
  sendForError(std::make_shared<ZVTagPhotoCommand>(media->folder.value_or(""), media->name.value_or(""), false),
               std::move(completion));
}

// ---- Deletes --------------------------------------------------------------------------------

void ZVCameraMediaInterface::deleteMedia(const ZVCameraMediaPtr& media, DeleteProgress progress,
                                         ErrorCompletion completion) const {
  // Null media still gets both callbacks, progress first, so a caller that waits on either one
  // isn't left hanging.
  if (!media) {
    const auto error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("Invalid argument"));
    if (progress) progress(nullptr, 0, error);
    if (completion) completion(error);
    return;
  }
  // A group is deleted member by member, and progress is then called per member and not once for
  // the group.
  if (!media->groupItems.empty()) {
    deleteMediaGroup(media, std::move(progress), std::move(completion));
    return;
  }
  // A single item is taken as deleted when its reply has no error. Unlike an array delete, it is
  // not checked against the media list and not retried.
  deleteMediaItem(media, [media, progress = std::move(progress), completion = std::move(completion)](platform::ErrorPtr error) {
    if (!error) {
      // Keeps the parent group in step with the camera, and only after a successful delete. The
      // parent is held weakly, so one that is gone, or isn't a ZVCameraMediaGroup, is skipped.
      if (auto group = std::dynamic_pointer_cast<ZVCameraMediaGroup>(media->groupParent.lock())) group->removeGroupMedia(media);
    }
    // 100 means finished, not succeeded: a failed delete reports it as well, together with its
    // error.
    if (progress) progress(media, 100, error);
    if (completion) completion(error);
  });
}

void ZVCameraMediaInterface::deleteMediaGroup(const ZVCameraMediaPtr& group, DeleteProgress progress,
                                              ErrorCompletion completion) const {
  // A null group or one without items becomes an empty array: no delete is sent, but the run still
  // asks for the list before it completes without an error.
  deleteMediaWithArray(group ? group->groupItems : MediaList(), std::move(progress),
                       [completion = std::move(completion)](std::optional<DeleteResults> leftOver) {
                         if (!completion) return;
                         // Any leftover item turns into this one error, so the per-item results
                         // are lost. Callers that need them should use deleteMediaWithArray.
                         completion(leftOver ? platform::makeURLError(platform::kURLErrorCannotCloseFile) : nullptr);
                       });
}

void ZVCameraMediaInterface::deleteGroupWithMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const {
  // One command covers the whole group here, whereas deleteMediaGroup sends a delete for each item
  // and verifies the outcome.
  sendForError(std::make_shared<ZVDeleteFileGroupCommand>(media), std::move(completion));
}

void ZVCameraMediaInterface::deleteLastMediaWithCompletion(ErrorCompletion completion) const {
  sendForError(std::make_shared<ZVDeleteLastFileCommand>(), std::move(completion));
}

void ZVCameraMediaInterface::deleteAllMediaWithCompletion(ErrorCompletion completion) const {
  sendForError(std::make_shared<ZVDeleteAllFilesCommand>(), std::move(completion));
}

void ZVCameraMediaInterface::deleteMediaWithArray(const MediaList& media, DeleteProgress progress,
                                                  ArrayDeleteCompletion completion) const {
  // One retry: items still listed after the first run are deleted once more, and those left after
  // that are reported.
  deleteMediaRetryWithArray(media, 1, std::move(progress), std::move(completion));
}

void ZVCameraMediaInterface::deleteMediaRetryWithArray(const MediaList& media, uint64_t retry, DeleteProgress progress,
                                                       ArrayDeleteCompletion completion) const {
  // The run gets its own weak reference to the camera and its own copy of the list, so it doesn't
  // depend on this object or the caller's array.
  ZVCameraMediaDeleteRun::start(camera_, media, retry, std::move(progress), std::move(completion));
}

void ZVCameraMediaInterface::deleteMediaItem(const ZVCameraMediaPtr& media, ErrorCompletion completion) const {
  const auto camera = camera_.lock();
  std::shared_ptr<ZVCommand> command;
  // A camera that is gone falls through to the older command, and send then reports the invalid
  // state. This is the single step beneath deleteMedia and the delete run; it neither looks at
  // groups nor verifies.
  if (camera && camera->isCommandSupported(kZVCameraCommand_DeleteFileIdV3)) {
    command = std::make_shared<ZVDeleteFileCommandV3>(media);
  } else {
    command = std::make_shared<ZVDeleteFileCommand>(media);
  }
  sendForError(command, std::move(completion));
}

// Matches by name and folder, not by address, and returns the array's own object, which may differ
// from the one passed in. Two missing names count as equal, and the first match wins.
ZVCameraMediaPtr ZVCameraMediaInterface::findMediaItemInArray(const MediaList& array, const ZVCameraMediaPtr& media) {
  if (!media) return nullptr;
  const auto it = std::find_if(array.begin(), array.end(), [&media](const ZVCameraMediaPtr& item) {
    return item && item->name == media->name && item->folder == media->folder;
  });
  return it == array.end() ? nullptr : *it;
}

// ---- URLs -----------------------------------------------------------------------------------

std::optional<platform::URL> ZVCameraMediaInterface::urlOf(const std::shared_ptr<ZVCommand>& command) const {
  const auto camera = camera_.lock();
  if (!camera) return std::nullopt;
  // The URL commands answer before processCommand returns; the wait covers a completion that
  // would come from another thread all the same.
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    platform::Value data;
  };
  // Shared with the completion, so that one running on another thread still has a live mutex to
  // unlock when this method has already woken and returned.
  auto answer = std::make_shared<Answer>();
  camera->processCommand(command, [answer](ZVCommandResponsePtr response) {
    std::lock_guard lock(answer->mutex);
    answer->data = response->data();
    answer->answered = true;
    answer->done.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  // The flag makes an answer given before the wait count, since its notification has already
  // passed. There is no timeout: the command must be answered, and not by work queued on the
  // calling thread.
  answer->done.wait(lock, [&answer] { return answer->answered; });
  // The response's error isn't kept. A refused command and an answer without a URL both come back
  // as nothing.
  const auto url = answer->data.objectAs<platform::URL>();
  if (!url) return std::nullopt;
  return *url;
}

std::optional<platform::URL> ZVCameraMediaInterface::thumbnailURLForMedia(const ZVCameraMediaPtr& media) const {
  return urlOf(std::make_shared<ZVMediaThumbnailURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::lowResolutionURLForMedia(const ZVCameraMediaPtr& media) const {
  return urlOf(std::make_shared<ZVMediaLowResolutionURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::highResolutionURLForMedia(const ZVCameraMediaPtr& media) const {
  return urlOf(std::make_shared<ZVMediaHighResolutionURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::companionURLOf(const std::shared_ptr<ZVCommand>& command) const {
  // No sender lists the companions' URL commands: they go to the sender that names the item's
  // own file, and like every URL command they send nothing.
  const auto camera = camera_.lock();
  const auto manager = camera ? camera->commandSenderManager() : nullptr;
  const auto sender =
      manager ? manager->commandSenderWithCommandIdentifier(kZVCameraCommand_MediaHighResolutionURL, ZVNetworkTypeNone)
              : nullptr;
  // No camera, no manager or no matching sender: nothing is asked and there is no URL.
  if (!sender) return std::nullopt;
  // A plain local captured by reference, with no wait as in urlOf. This relies on the sender
  // calling the completion before processCommand returns; a later call would write to a variable
  // that no longer exists.
  platform::Value data;
  sender->processCommand(command, [&data](ZVCommandResponsePtr response) { data = response->data(); });
  const auto url = data.objectAs<platform::URL>();
  if (!url) return std::nullopt;
  return *url;
}

std::optional<platform::URL> ZVCameraMediaInterface::cadrixAudioURLForMedia(const ZVCameraMediaPtr& media) const {
  // This and the RAW photo are the two companions that go straight to a sender; the other URL
  // getters go through the camera with urlOf.
  return companionURLOf(std::make_shared<ZVCadrixAudioURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::rawPhotoURLForMedia(const ZVCameraMediaPtr& media) const {
  return companionURLOf(std::make_shared<ZVRAWPhotoURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::audioTrackURLForMedia(const ZVCameraMediaPtr& media) const {
  return urlOf(std::make_shared<ZVMediaAudioTrackURLCommand>(media));
}

std::optional<platform::URL> ZVCameraMediaInterface::telemetryTrackURLForMedia(const ZVCameraMediaPtr& media) const {
  return urlOf(std::make_shared<ZVMediaTelemetryTrackURLCommand>(media));
}

// ---- Download polling -----------------------------------------------------------------------

void ZVCameraMediaInterface::startMediaDownloadOperations() const {
  // The new interval stays until stopMediaDownloadOperations is called. No count of starts is kept
  // here, so with two overlapping downloads the first stop already ends it for both.
  const auto camera = camera_.lock();
  if (const auto manager = camera ? camera->statusUpdateManager() : nullptr) manager->setUpdateInterval(kZVPollingInterval_Low);
}

void ZVCameraMediaInterface::stopMediaDownloadOperations() const {
  // Sets the default interval and not the one in force before the start, so an interval chosen
  // elsewhere is lost. Without a camera or a status manager nothing happens.
  const auto camera = camera_.lock();
  if (const auto manager = camera ? camera->statusUpdateManager() : nullptr) {
    manager->setUpdateInterval(kZVPollingInterval_Default);
  }
}
