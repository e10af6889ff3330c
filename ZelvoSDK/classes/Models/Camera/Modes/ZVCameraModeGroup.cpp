/*
 * Builds mode groups and keeps each group's list in step with the modes' references back to it.
 * The factories take the type from the caller, from the path segment or from the flat value, and
 * the two that derive it end in the one that is given it. Modes then enter and leave through
 * addMode and removeMode, which change the list and the back reference together; setModes changes
 * the list alone.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"

namespace {

constexpr std::pair<std::string_view, ZVCameraModeGroupType> kGroupTypesByPathSegment[] = {
    {kZVCameraDescriptionJSONVideoKey, ZVCameraModeGroupType_Video},
    {kZVCameraDescriptionJSONPhotoKey, ZVCameraModeGroupType_Photo},
    {kZVCameraDescriptionJSONMultiShotKey, ZVCameraModeGroupType_MultiShot},
    {kZVCameraDescriptionJSONSetupKey, ZVCameraModeGroupType_Setup},
    {kZVCameraDescriptionJSONPlaybackKey, ZVCameraModeGroupType_Playback},
};

// Flat numbering: the group values are those of the preset groups.
constexpr std::pair<uint64_t, ZVCameraModeGroupType> kGroupTypesByValue[] = {
    {1000, ZVCameraModeGroupType_Video},
    {1001, ZVCameraModeGroupType_Photo},
    {1002, ZVCameraModeGroupType_MultiShot},
};

}  // namespace

ZVCameraModeGroup::ZVCameraModeGroup(uint64_t value, std::string displayName, ZVCameraModeGroupType type,
                                     std::optional<std::string> pathSegment)
    : pathSegment_(std::move(pathSegment)), value_(value), type_(type), displayName_(std::move(displayName)) {}

std::shared_ptr<ZVCameraModeGroup> ZVCameraModeGroup::cameraModeGroupWithValue(uint64_t value, std::string displayName,
                                                                               ZVCameraModeGroupType type,
                                                                               std::optional<std::string> pathSegment) {
  return std::make_shared<ZVCameraModeGroup>(value, std::move(displayName), type, std::move(pathSegment));
}

std::shared_ptr<ZVCameraModeGroup> ZVCameraModeGroup::cameraModeGroupWithValue(uint64_t value, std::string displayName,
                                                                               std::optional<std::string> pathSegment) {
  // The type is worked out before the next statement moves the segment away. Without a segment it
  // is Unknown, and the group is still created.
  const auto type = pathSegment ? modeGroupTypeByPathSegment(*pathSegment) : ZVCameraModeGroupType_Unknown;
  return cameraModeGroupWithValue(value, std::move(displayName), type, std::move(pathSegment));
}

std::shared_ptr<ZVCameraModeGroup> ZVCameraModeGroup::cameraModeGroupWithValue(uint64_t value,
                                                                               std::string displayName) {
  // 1001 gives Photo; 1003 is not in the table, so that group is made with type Unknown.
  return cameraModeGroupWithValue(value, std::move(displayName), modeGroupTypesByValue(value), std::nullopt);
}

ZVCameraModeGroupType ZVCameraModeGroup::modeGroupTypeByPathSegment(std::string_view pathSegment) {
  for (const auto& [segment, type] : kGroupTypesByPathSegment) {
    if (segment == pathSegment) return type;
  }
  return ZVCameraModeGroupType_Unknown;
}

ZVCameraModeGroupType ZVCameraModeGroup::modeGroupTypesByValue(uint64_t value) {
  for (const auto& [groupValue, type] : kGroupTypesByValue) {
    if (groupValue == value) return type;
  }
  return ZVCameraModeGroupType_Unknown;
}

void ZVCameraModeGroup::addMode(const std::shared_ptr<ZVCameraMode>& mode) {
  if (!mode) return;
  // This yields the group only while a shared_ptr owns it, as the factories arrange; otherwise the
  // mode is left without a group. The mode keeps the link weakly, so group and mode do not keep
  // each other alive.
  mode->setModeGroup(weak_from_this().lock());
  modes_.push_back(mode);
}

void ZVCameraModeGroup::removeMode(const std::shared_ptr<ZVCameraMode>& mode) {
  if (!mode) return;
  mode->setModeGroup(nullptr);
  // Compares pointers, not isEqual, so another mode with the same type and value stays. Pass a
  // pointer held outside modes_, since erasing shifts the elements.
  std::erase(modes_, mode);
}

std::shared_ptr<ZVCameraMode> ZVCameraModeGroup::modeWithType(ZVCameraModeType type) const {
  // There is no null check: addMode lets no null in, but setModes takes the list as it is, so its
  // caller must keep nulls out.
  const auto found = std::find_if(modes_.begin(), modes_.end(), [type](const auto& mode) { return mode->type() == type; });
  return found != modes_.end() ? *found : nullptr;
}

// Leaving the type out is consistent with isEqual: equal groups have equal values, and groups that
// differ only in type merely collide.
size_t ZVCameraModeGroup::hash() const { return std::hash<uint64_t>()(value_); }

std::string ZVCameraModeGroup::description() const {
  // Holds only the fixed text, the address and at most 20 digits; the name, which can have any
  // length, is appended to the string afterwards.
  char text[96];
  std::snprintf(text, sizeof text, "<ZVCameraModeGroup: %p %llu ", static_cast<const void*>(this),
                static_cast<unsigned long long>(value_));
  return text + displayName_ + ">";
}
