#pragma once
// One media item on the camera's storage: where it lies (card, DCIM folder, file name), what it is
// (type, group, chapter, point of view), its sizes and companion files. A plain value, built on one
// thread and then handed on; copies are deep except for the group parent, which stays the same
// weak reference.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraMedia;
using ZVCameraMediaPtr = std::shared_ptr<ZVCameraMedia>;
struct ZVCameraMediaListComponents;

// 0 none, 1 photo, 2 video, 3 burst, 4 time-lapse, 5 continuous shot, 6 video of the newer naming.
enum ZVCameraMediaType : uint64_t {
  ZVCameraMediaTypeNone = 0,
  ZVCameraMediaTypePhoto = 1,
  ZVCameraMediaTypeVideo = 2,
  ZVCameraMediaTypeBurst = 3,
  ZVCameraMediaTypeTimeLapse = 4,
  ZVCameraMediaTypeContinuousShot = 5,
  ZVCameraMediaTypeVideoNewNaming = 6,
};

// 0 the first storage card, 1 the second.
enum ZVCameraMediaStorageSource : uint64_t {
  ZVCameraMediaStorageSourcePrimary = 0,
  ZVCameraMediaStorageSourceSecondary = 1,
};

class ZVCameraMedia {
 public:
  ZVCameraMedia() = default;
  virtual ~ZVCameraMedia() = default;

  // The item one media-list entry stands for, named by the first naming scheme that accepts it:
  // a group (ZVCameraMediaGroup) for a group entry, else a photo or video; none when no scheme
  // accepts the entry or it lacks its card, folder or name.
  static ZVCameraMediaPtr mediaWithComponents(const ZVCameraMediaListComponents& components);

  // A deep copy of the same class; the group parent stays the same weak reference.
  virtual ZVCameraMediaPtr copy() const;

  uint64_t type = ZVCameraMediaTypeNone;
  uint64_t groupType = 0;
  std::optional<std::string> cardId;
  std::optional<std::string> folder;
  std::optional<std::string> name;
  std::optional<std::string> groupId;
  std::optional<platform::Date> createDate;
  std::optional<platform::Date> modifyDate;
  std::optional<std::string> fileId;
  std::vector<ZVCameraMediaPtr> groupItems;
  std::weak_ptr<ZVCameraMedia> groupParent;
  platform::ErrorPtr highResolutionPlayabilityError;
  uint64_t lowResolutionMediaFileSize = 0;
  uint64_t highResolutionMediaFileSize = 0;
  platform::Dictionary derivativeMediaFileSizes;
  platform::Dictionary optionalProperties;
  std::optional<std::string> lowResolutionFileName;
  std::optional<std::string> thumbnailFileName;
  std::optional<std::string> audioFileName;
  std::optional<std::string> rawPhotoFileName;
  uint64_t pointOfView = 0;
  uint64_t storageSource = ZVCameraMediaStorageSourcePrimary;

  // Two digits of the chapter's integer value ("7" is stored as "07"); none stores none.
  void setChapter(const std::optional<std::string>& chapter);
  const std::optional<std::string>& chapter() const { return chapter_; }

  // "<card id>|<folder>|<group id>|<chapter>|<file id>|<name>", "(null)" for what is absent.
  std::string identifier() const;
  // A photo or video (type 1 or 2) that belongs to a group.
  bool isPartOfGroup() const;
  const std::vector<ZVCameraMediaPtr>& group() const { return groupItems; }
  void disassociateMediaFromGroup() { groupId = "0"; }

  std::string description() const;

 protected:
  void copyInto(ZVCameraMedia& target) const;

 private:
  std::optional<std::string> chapter_;
};
