/*
 * Expands one group entry of the media list into member items and keeps the group's own fields in
 * step with them. mediaGroupWithComponents works out the number range, shares the size among the
 * members, builds each through ZVCameraMedia::mediaWithComponents and passes the list to
 * setGroupItems. That method and removeGroupMedia both finish in followFirstMember, so changing
 * groupItems directly leaves the group's fields stale. The group owns its members and they refer
 * back weakly, which avoids an ownership cycle.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaGroup.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStrategyFactory.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

// Takes a number given either as a number or as text; an absent value or one of another kind
// counts as 0.
int64_t integerValue(const platform::Value* value) {
  if (!value) return 0;
  if (const std::string* text = value->stringPtr()) return integerValueOfText(*text);
  return value->isNumber() ? value->toInt64() : 0;
}

}  // namespace

ZVCameraMediaPtr ZVCameraMediaGroup::copy() const {
  auto group = std::make_shared<ZVCameraMediaGroup>();
  copyInto(*group);
  // copyInto has copied the members, but their weak references still name the source group, so
  // they are pointed at the new one.
  for (const auto& member : group->groupItems) {
    if (member) member->groupParent = group;
  }
  return group;
}

void ZVCameraMediaGroup::setGroupItems(std::vector<ZVCameraMediaPtr> items) {
  groupItems = std::move(items);
  followFirstMember();
}

void ZVCameraMediaGroup::removeGroupMedia(const ZVCameraMediaPtr& media) {
  std::erase(groupItems, media);
  followFirstMember();
}

void ZVCameraMediaGroup::followFirstMember() {
  const ZVCameraMedia* first = groupItems.empty() ? nullptr : groupItems.front().get();
  // With no first member a default item serves as the source, so removing the last member clears
  // the card, folder, name and dates and sets the sizes to 0. The group's id, type and file id are
  // not touched.
  const ZVCameraMedia none;
  const ZVCameraMedia& source = first ? *first : none;
  cardId = source.cardId;
  folder = source.folder;
  name = source.name;
  groupType = source.groupType;
  createDate = source.createDate;
  modifyDate = source.modifyDate;
  pointOfView = source.pointOfView;
  storageSource = source.storageSource;
  const uint64_t count = groupItems.size();
  lowResolutionMediaFileSize = source.lowResolutionMediaFileSize * count;
  highResolutionMediaFileSize = source.highResolutionMediaFileSize * count;
}

ZVCameraMediaGroupPtr ZVCameraMediaGroup::mediaGroupWithComponents(const ZVCameraMediaListComponents& components) {
  if (!components.cardId || !components.name || !components.folder || !components.groupId ||
      components.groupType == 0 || components.firstGroupMember == 0 || components.lastGroupMember == 0) {
    return nullptr;
  }
  const int64_t first = components.firstGroupMember;
  const int64_t last = components.lastGroupMember;
  if (last < first) return nullptr;  // names no member
  // A member is named by its four-digit file number: no more members than those can name.
  uint64_t span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
  // The unsigned subtraction cannot overflow, but the full 64-bit range wraps to 0, so 0 here
  // means too many members, not none.
  if (span == 0 || span > static_cast<uint64_t>(kMaxMembers)) span = kMaxMembers;
  const int64_t count = static_cast<int64_t>(span) - static_cast<int64_t>(components.missingMedia.size());
  // Zero would also be a divisor below. A negative count is possible when the missing list is
  // longer than the range; the sizes then stay 0 and the loop decides which members exist.
  if (count == 0) return nullptr;
  int64_t memberSize = 0;
  int64_t memberLowResolutionSize = 0;
  if (count > 0) {
    // The division drops the remainder: numbers 1 to 5 with one missing and a size of 4003 give
    // 1000 for each of four members, and followFirstMember then makes the group's size 4000.
    memberSize = components.size / count;
    memberLowResolutionSize = integerValue(components.derivativeSizes.find(ZVCameraMediaKeyLRVSize)) / count;
  }

  const auto strategy = ZVCameraMediaNameStrategyFactory::strategyWithComponents(components);
  if (!strategy) return nullptr;

  const std::set<std::string> missing(components.missingMedia.begin(), components.missingMedia.end());
  auto group = std::make_shared<ZVCameraMediaGroup>();
  std::vector<ZVCameraMediaPtr> members;
  for (uint64_t k = 0; k < span; ++k) {
    // Written as a subtraction so that first + k cannot overflow. With first at 9997 the loop
    // takes 9997, 9998 and 9999 and stops at k = 3.
    if (first > kMaxMembers - static_cast<int64_t>(k)) break;  // past the last file number
    const int64_t i = first + static_cast<int64_t>(k);
    if (i < 0) continue;
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(i));
    const std::string number = text;
    // Compared as text without leading zeros, so "7" in the missing list matches member 7 and
    // "007" does not.
    if (missing.contains(number)) continue;
    // Each member starts from a fresh copy of the entry's fields, so one member's highlights do
    // not reach the next.
    auto optionalFields = components.optionalFields.value_or(platform::Dictionary());
    if (components.groupHighlightCounts) {
      optionalFields.set(platform::Value(ZVCameraMediaOptionalPropertyHighlightCount),
                         platform::Value(integerValue(components.groupHighlightCounts->find(number))));
    }
    if (components.groupHighlightTags) {
      const platform::Value* tags = components.groupHighlightTags->find(number);
      if (tags && !tags->isNull()) {
        optionalFields.set(platform::Value(ZVCameraMediaOptionalPropertyHighlightTags), *tags);
      } else {
        // Without tags of its own a member must not inherit those of the whole entry.
        optionalFields.erase(ZVCameraMediaOptionalPropertyHighlightTags);
      }
    }

    ZVCameraMediaListComponents member;
    member.storageSource = components.storageSource;
    member.cardId = components.cardId;
    member.folder = components.folder;
    member.groupId = components.groupId;
    member.createDate = components.createDate;
    member.modifyDate = components.modifyDate;
    member.name = strategy->groupItemNameWithIndex(static_cast<uint64_t>(i));
    // Zero makes mediaWithComponents build a single item instead of another group; the real group
    // type is put on the finished item below.
    member.groupType = 0;
    member.size = memberSize;
    member.derivativeSizes.set(platform::Value(ZVCameraMediaKeyLRVSize), platform::Value(memberLowResolutionSize));
    if (!optionalFields.empty()) member.optionalFields = std::move(optionalFields);

    auto media = ZVCameraMedia::mediaWithComponents(member);
    // A member that cannot be built is left out, and the sizes already worked out are not shared
    // out again.
    if (!media) continue;
    media->groupType = components.groupType;
    media->groupParent = group;
    if (!group->fileId) group->fileId = media->fileId;
    members.push_back(std::move(media));
  }

  group->groupId = components.groupId;
  group->type = components.groupType;
  // Members need their groupType before this call, because the group takes its own from the first
  // of them.
  group->setGroupItems(std::move(members));
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Roll, ZVSDKLogLevelTrace, "%s, %d",
        platform::PrintableText::of(*components.groupId, 256).c_str(), static_cast<int>(components.groupType));
  if (group->groupItems.empty()) return nullptr;
  return group;
}
