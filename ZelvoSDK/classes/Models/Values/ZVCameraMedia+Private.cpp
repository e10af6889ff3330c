// Building a media item from one media-list entry.

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyFactory.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaFileName.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

std::string printable(const std::optional<std::string>& text) {
  return text ? platform::PrintableText::of(*text, 256) : std::string("(null)");
}

}  // namespace

// For a group entry this and ZVCameraMediaGroup::mediaGroupWithComponents call each other: the
// group builder comes back here once per member, with a group type of 0, so the recursion stops
// after one level.
ZVCameraMediaPtr ZVCameraMedia::mediaWithComponents(const ZVCameraMediaListComponents& components) {
  const auto strategy = ZVCameraMediaNameStrategyFactory::strategyWithComponents(components);
  if (!strategy) return nullptr;
  // Both the type and the id are needed; an entry with only one of them is handled as a single
  // item.
  if (components.groupType != 0 && components.groupId) return ZVCameraMediaGroup::mediaGroupWithComponents(components);
  if (!components.folder || !components.cardId) return nullptr;
  // A name no request could carry names nothing the camera could serve.
  if (!ZVMediaFileName::isUsable(*components.folder) || !components.name || !ZVMediaFileName::isUsable(*components.name)) {
    return nullptr;
  }

  auto media = std::make_shared<ZVCameraMedia>();
  media->storageSource = components.storageSource;
  media->cardId = components.cardId;
  media->folder = components.folder;
  // The field is unsigned, so a negative size would turn into a huge one; it becomes 0 instead.
  media->highResolutionMediaFileSize = components.size > 0 ? static_cast<uint64_t>(components.size) : 0;
  media->createDate = components.createDate;
  media->modifyDate = components.modifyDate;
  media->optionalProperties = components.optionalFields.value_or(platform::Dictionary());
  media->derivativeMediaFileSizes = components.derivativeSizes;
  // "0" is also what disassociateMediaFromGroup stores, so both kinds of ungrouped item carry the
  // same id.
  media->groupId = components.groupId.value_or("0");

  media->name = strategy->fileName();
  media->lowResolutionFileName = strategy->lowResolutionFileName();
  media->lowResolutionMediaFileSize = strategy->lowResolutionFileSize();
  media->thumbnailFileName = strategy->thumbnailFileName();
  media->audioFileName = strategy->audioFileName();
  media->rawPhotoFileName = strategy->rawPhotoFileName();
  media->fileId = strategy->fileId();
  media->type = strategy->type();
  media->setChapter(strategy->chapter());
  media->pointOfView = strategy->pointOfView();

  // Logged before the last check, so entries rejected by it show up in the trace too.
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelTrace, "%s, %s, %s, %d", printable(media->name).c_str(),
        printable(media->fileId).c_str(), printable(media->folder).c_str(), static_cast<int>(media->type));
  // The name tested earlier was the entry's; this one comes from the strategy and can still be
  // absent.
  if (!media->name || !media->folder || media->type == ZVCameraMediaTypeNone) return nullptr;
  return media;
}
