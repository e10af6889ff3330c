/*
 * Creates camera modes and works out their type from one of three numberings: group type plus
 * value, legacy value, or flat value. The first two use the row tables here, the third a separate
 * type map. All factories end in the one that takes an explicit type, so value and name are stored
 * alike whichever numbering was used. A number outside its table gives the unknown type, and the
 * mode is still created with that number.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"

#include <array>
#include <cstdio>
#include <functional>
#include <utility>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypeMap.h"

namespace {

// Indexed by the numeric mode type, so the order must follow the enum. A type added to the enum
// without a name here is printed as unknown.
constexpr std::array<std::string_view, 19> kModeTypeNames = {
    "ZVCameraModeType_Unknown",         "ZVCameraModeType_Video",           "ZVCameraModeType_VideoTimeLapse",
    "ZVCameraModeType_VideoPlusPhoto",  "ZVCameraModeType_VideoLooping",    "ZVCameraModeType_PhotoSingle",
    "ZVCameraModeType_PhotoContinuous", "ZVCameraModeType_PhotoNight",      "ZVCameraModeType_PhotoSelfTimer",
    "ZVCameraModeType_PhotoBurst",      "ZVCameraModeType_PhotoTimeLapse",  "ZVCameraModeType_PhotoNightLapse",
    "ZVCameraModeType_Settings",        "ZVCameraModeType_Playback",        "ZVCameraModeType_Broadcast",
    "ZVCameraModeType_VideoZipflow",    "ZVCameraModeType_Trillowen",       "ZVCameraModeType_NightLapseVideo",
    "ZVCameraModeType_SlomoVideo",
};

// Grouped numbering: one row per group type, indexed by the mode's place in its group.
constexpr ZVCameraModeType kVideoModes[] = {ZVCameraModeType_Video, ZVCameraModeType_VideoTimeLapse,
                                            ZVCameraModeType_VideoPlusPhoto, ZVCameraModeType_VideoLooping,
                                            ZVCameraModeType_VideoZipflow};
// Position is meaning in these rows: photo value 2 is night photo, and inserting an entry would
// shift the types after it.
constexpr ZVCameraModeType kPhotoModes[] = {ZVCameraModeType_PhotoSingle, ZVCameraModeType_PhotoContinuous,
                                            ZVCameraModeType_PhotoNight, ZVCameraModeType_PhotoSelfTimer};
constexpr ZVCameraModeType kMultiShotModes[] = {ZVCameraModeType_PhotoBurst, ZVCameraModeType_PhotoTimeLapse,
                                                ZVCameraModeType_PhotoNightLapse};
constexpr ZVCameraModeType kSetupModes[] = {ZVCameraModeType_Settings};
constexpr ZVCameraModeType kPlaybackModes[] = {ZVCameraModeType_Playback};

// The row length is deduced from the array, so the bounds check follows when a row grows. Index 3
// in the four photo modes gives the self-timer, index 4 the unknown type.
template <size_t N>
ZVCameraModeType at(const ZVCameraModeType (&row)[N], uint64_t index) {
  return index < N ? row[index] : ZVCameraModeType_Unknown;
}

// Legacy numbering: the legacy mode value indexes this row; 6 names nothing.
constexpr ZVCameraModeType kLegacyModes[] = {
    ZVCameraModeType_Video,          ZVCameraModeType_PhotoSingle, ZVCameraModeType_PhotoBurst,
    ZVCameraModeType_PhotoTimeLapse, ZVCameraModeType_PhotoSelfTimer, ZVCameraModeType_Playback,
    ZVCameraModeType_Unknown,        ZVCameraModeType_Settings,
};

// Lets modes be created without a group; their type then comes out as unknown.
ZVCameraModeGroupType groupType(const std::shared_ptr<ZVCameraModeGroup>& group) {
  return group ? group->type() : ZVCameraModeGroupType_Unknown;
}

}  // namespace

ZVCameraMode::ZVCameraMode(uint64_t value, std::string displayName, ZVCameraModeType type,
                           const std::shared_ptr<ZVCameraModeGroup>& modeGroup)
    : value_(value), type_(type), displayName_(std::move(displayName)), modeGroup_(modeGroup) {}

std::shared_ptr<ZVCameraMode> ZVCameraMode::cameraModeWithValue(uint64_t value, std::string displayName,
                                                                ZVCameraModeType type,
                                                                const std::shared_ptr<ZVCameraModeGroup>& modeGroup) {
  return std::make_shared<ZVCameraMode>(value, std::move(displayName), type, modeGroup);
}

// Derives the type from the group and the value: value 4 in a video group gives
// ZVCameraModeType_VideoZipflow, while in a photo group it gives the unknown type.
std::shared_ptr<ZVCameraMode> ZVCameraMode::cameraModeWithValue(uint64_t value, std::string displayName,
                                                                const std::shared_ptr<ZVCameraModeGroup>& modeGroup) {
  return cameraModeWithValue(value, std::move(displayName), modeTypeWithModeGroupType(groupType(modeGroup), value),
                             modeGroup);
}

// The group is stored but plays no part in choosing the type, since a legacy value identifies the
// mode by itself.
std::shared_ptr<ZVCameraMode> ZVCameraMode::cameraLegacyModeWithValue(
    uint64_t value, std::string displayName, const std::shared_ptr<ZVCameraModeGroup>& modeGroup) {
  return cameraModeWithValue(value, std::move(displayName), modeTypeByLegacyValue(value), modeGroup);
}

// The mode gets no group. Without the range check, 4294967301 would be cut to 5 by the cast and
// take the type of flat value 5.
std::shared_ptr<ZVCameraMode> ZVCameraMode::cameraModeWithFlatValue(uint64_t value, std::string displayName) {
  // Flat values beyond 32 bits name no mode, rather than wrapping onto one that does.
  const auto type = value <= UINT32_MAX ? ZVCameraModeTypeMap::modeTypeByFlatValue(static_cast<int32_t>(value))
                                        : ZVCameraModeType_Unknown;
  return cameraModeWithValue(value, std::move(displayName), type, nullptr);
}

// The same value means different modes in different groups: 1 is time-lapse video in the video
// group, continuous photo in the photo group and time-lapse photo in the multi-shot group. Group
// types without a row give the unknown type.
ZVCameraModeType ZVCameraMode::modeTypeWithModeGroupType(ZVCameraModeGroupType modeGroupType, uint64_t modeValue) {
  switch (modeGroupType) {
    case ZVCameraModeGroupType_Video:
      return at(kVideoModes, modeValue);
    case ZVCameraModeGroupType_Photo:
      return at(kPhotoModes, modeValue);
    case ZVCameraModeGroupType_MultiShot:
      return at(kMultiShotModes, modeValue);
    case ZVCameraModeGroupType_Setup:
      return at(kSetupModes, modeValue);
    case ZVCameraModeGroupType_Playback:
      return at(kPlaybackModes, modeValue);
    default:
      return ZVCameraModeType_Unknown;
  }
}

// Legacy value 4 gives the self-timer; 6, and 8 or above, give the unknown type.
ZVCameraModeType ZVCameraMode::modeTypeByLegacyValue(uint64_t legacyValue) { return at(kLegacyModes, legacyValue); }

std::string_view ZVCameraMode::stringForModeType(ZVCameraModeType type) {
  return type < kModeTypeNames.size() ? kModeTypeNames[type] : kModeTypeNames[ZVCameraModeType_Unknown];
}

// Both modes need a group, so a flat mode, which is created without one, is unequal even to
// itself. The display name isn't compared.
bool ZVCameraMode::isEqual(const ZVCameraMode& other) const {
  const auto group = modeGroup();
  const auto otherGroup = other.modeGroup();
  return group && otherGroup && type_ == other.type_ && value_ == other.value_ && group->isEqual(*otherGroup);
}

// Uses only fields that isEqual also compares, so equal modes hash alike. The shift keeps value
// and type from cancelling out when they are the same number: where integers hash to themselves, 1
// and 1 give 3, not 0.
size_t ZVCameraMode::hash() const { return std::hash<uint64_t>()(value_) ^ (std::hash<uint64_t>()(type_) << 1); }

std::string ZVCameraMode::description() const {
  // Holds just the fixed text, the pointer and two numbers; the type name is appended as a string
  // afterwards.
  char text[160];
  std::snprintf(text, sizeof text, "<ZVCameraMode: %p, value: %llu, type: %llu (", static_cast<const void*>(this),
                static_cast<unsigned long long>(value_), static_cast<unsigned long long>(type_));
  return text + std::string(stringForModeType(type_)) + ")>";
}
