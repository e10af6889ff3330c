#pragma once
// What a client does with the media on a connected camera: list it, read an item's metadata,
// frame rate and playability, list the metadata session files, read the global telemetry, set and
// clear highlight tags, delete (one item, a group, a verified array, the last capture, everything),
// build the URLs of an item's files, and slow status polling while downloads run. Every camera
// operation is a command sent through the camera's processCommand, which refuses what the camera
// can't take through the same completion.
//
// The interface holds its camera weakly and keeps no state of its own: make one wherever needed.
// Threads: any thread may call. Completions arrive where the command completes (the main queue for
// the HTTP transports); refusals and immediate answers on the calling thread; the frame rate on a
// background queue; the high-resolution playability where the asset finished loading. The URL
// builders block until their command has completed, which URL commands do before they return;
// the separate audio's and the RAW photo's URLs come from the sender that names the item's own
// file, as no sender lists their commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaMetadata.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMetadataSessionFile.h"
#include "ZelvoSDK/classes/Models/Values/ZVDeleteResults.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

class ZVCamera;

// 0 undetermined, 1 failed, 2 playable, 3 not playable.
enum ZVCameraMediaPlayabilityState : uint64_t {
  ZVCameraMediaPlayabilityStateUndetermined = 0,
  ZVCameraMediaPlayabilityStateFailed = 1,
  ZVCameraMediaPlayabilityStatePlayable = 2,
  ZVCameraMediaPlayabilityStateNotPlayable = 3,
};

class ZVCameraMediaInterface {
 public:
  using MediaList = std::vector<ZVCameraMediaPtr>;
  using MediaListCompletion = std::function<void(std::optional<MediaList> media, platform::ErrorPtr error)>;
  using MetadataCompletion =
      std::function<void(std::shared_ptr<const ZVCameraMediaMetadata> metadata, platform::ErrorPtr error)>;
  using FrameRateCompletion = std::function<void(double framesPerSecond)>;
  using PlayabilityCompletion = std::function<void(uint64_t state)>;
  using SessionFilesCompletion =
      std::function<void(std::optional<std::vector<ZVCameraMetadataSessionFilePtr>> files, platform::ErrorPtr error)>;
  using DataCompletion = std::function<void(platform::Value data, platform::ErrorPtr error)>;
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  using DeleteProgress = std::function<void(const ZVCameraMediaPtr& media, uint64_t percent, platform::ErrorPtr error)>;
  using DeleteResults = std::vector<ZVDeleteResultsPtr>;
  // None when every item was deleted.
  using ArrayDeleteCompletion = std::function<void(std::optional<DeleteResults> results)>;

  // The frame rate reported for a video whose file has no video track.
  static constexpr double kDefaultFrameRate = 30;
  // Deletes issued between two verifications of an array delete.
  static constexpr size_t kVerificationBatch = 30;

  explicit ZVCameraMediaInterface(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  // ---- Support ------------------------------------------------------------------------------
  bool isCameraRollSupported() const;
  bool isPhotoTaggingSupported() const;
  // The multi-card list when the camera lists "ZVCAMERA_MEDIA_LIST_EX".
  bool supportsMultiCardMediaList() const;
  static constexpr bool cameraCanGroupDelete() { return false; }
  static constexpr bool cameraVerifyDelete() { return true; }

  // ---- Listing and reading ------------------------------------------------------------------
  // The items sorted by creation date, oldest first (items without a date first, in list order).
  void requestMediaListWithCompletion(MediaListCompletion completion) const;
  // The pending list request ends with SDK error 6.
  void cancelMediaListRequest() const;
  void requestMetadataForMedia(const ZVCameraMediaPtr& media, MetadataCompletion completion) const;
  void requestVideoFrameRateForMedia(const ZVCameraMediaPtr& media, FrameRateCompletion completion) const;
  void requestVideoLowResolutionPlayabilityForMedia(const ZVCameraMediaPtr& media, PlayabilityCompletion completion) const;
  void requestVideoHighResolutionPlayabilityForMedia(const ZVCameraMediaPtr& media,
                                                     PlayabilityCompletion completion) const;
  void requestCameraMetadataSessionFilesWithCompletionBlock(SessionFilesCompletion completion) const;
  void requestGlobalZVMFForMedia(const ZVCameraMediaPtr& media, DataCompletion completion) const;

  // ---- Tags ---------------------------------------------------------------------------------
  void tagMoment(uint64_t offset, const ZVCameraMediaPtr& media, ErrorCompletion completion) const;
  void deleteTagMoment(uint64_t offset, const ZVCameraMediaPtr& media, ErrorCompletion completion) const;
  void tagPhotoMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const;
  void deleteTagPhotoMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const;

  // ---- Deletes ------------------------------------------------------------------------------
  // A group member by member; any other item alone, leaving its group once deleted.
  void deleteMedia(const ZVCameraMediaPtr& media, DeleteProgress progress, ErrorCompletion completion) const;
  // NSURLErrorDomain -3004 when any member is left.
  void deleteMediaGroup(const ZVCameraMediaPtr& group, DeleteProgress progress, ErrorCompletion completion) const;
  void deleteGroupWithMedia(const ZVCameraMediaPtr& media, ErrorCompletion completion) const;
  void deleteLastMediaWithCompletion(ErrorCompletion completion) const;
  void deleteAllMediaWithCompletion(ErrorCompletion completion) const;
  // Deletes every item and confirms each against the camera's list, retrying once what is still
  // listed; one result per item that is still there, with its last error.
  void deleteMediaWithArray(const MediaList& media, DeleteProgress progress, ArrayDeleteCompletion completion) const;
  void deleteMediaRetryWithArray(const MediaList& media, uint64_t retry, DeleteProgress progress,
                                 ArrayDeleteCompletion completion) const;
  void deleteMediaItem(const ZVCameraMediaPtr& media, ErrorCompletion completion) const;
  // The first item of `array` with the same name and folder as `media`.
  static ZVCameraMediaPtr findMediaItemInArray(const MediaList& array, const ZVCameraMediaPtr& media);

  // ---- URLs ---------------------------------------------------------------------------------
  std::optional<platform::URL> thumbnailURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> lowResolutionURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> highResolutionURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> cadrixAudioURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> rawPhotoURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> audioTrackURLForMedia(const ZVCameraMediaPtr& media) const;
  std::optional<platform::URL> telemetryTrackURLForMedia(const ZVCameraMediaPtr& media) const;

  // ---- Download polling ---------------------------------------------------------------------
  void startMediaDownloadOperations() const;
  void stopMediaDownloadOperations() const;

 private:
  // Sends `command`; refusals and a gone camera complete with their error on this thread.
  void send(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completion) const;
  void sendForError(const std::shared_ptr<ZVCommand>& command, ErrorCompletion completion) const;
  std::optional<platform::URL> urlOf(const std::shared_ptr<ZVCommand>& command) const;
  // The URL of a file beside the item (its separate audio, its RAW photo).
  std::optional<platform::URL> companionURLOf(const std::shared_ptr<ZVCommand>& command) const;

  std::weak_ptr<ZVCamera> camera_;
};
