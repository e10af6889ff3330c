#pragma once
// A group of items shot as one burst, time-lapse or continuous-shot sequence. Its card, folder,
// name, group type, dates, point of view and storage card are those of its first member, and its
// sizes the first member's times the number of members; they follow the members whenever these
// change through setGroupItems() or removeGroupMedia(). A plain value like its base: built on one
// thread and then handed on.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

struct ZVCameraMediaListComponents;
class ZVCameraMediaGroup;
using ZVCameraMediaGroupPtr = std::shared_ptr<ZVCameraMediaGroup>;

class ZVCameraMediaGroup : public ZVCameraMedia {
 public:
  // The group a group entry of the media list stands for, with one member per member number that
  // is not missing (at most kMaxMembers, the file number's four digits); none when the entry
  // lacks what a group needs or no member can be named.
  static ZVCameraMediaGroupPtr mediaGroupWithComponents(const ZVCameraMediaListComponents& components);

  static constexpr int64_t kMaxMembers = 9999;

  // A deep copy whose members are new objects pointing back to the new group.
  ZVCameraMediaPtr copy() const override;

  void setGroupItems(std::vector<ZVCameraMediaPtr> items);
  // Drops `media` (this very object) from the members.
  void removeGroupMedia(const ZVCameraMediaPtr& media);

 private:
  void followFirstMember();
};
