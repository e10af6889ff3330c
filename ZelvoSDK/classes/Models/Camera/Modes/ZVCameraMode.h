#pragma once
// One mode of a camera (single video, burst, the setup menu …): the camera's own number for it,
// its SDK-wide type and its display name, and the group it belongs to. The number means what the
// document that produced the mode means by it: the mode's place in its group (grouped numbering),
// a legacy mode value, or a flat mode value. The group is referred to, not owned: groups own
// their modes.
// Built while a camera description is parsed and read-only afterwards (the mode mapper moves
// modes between groups once while it is created); any thread may read a finished mode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"

class ZVCameraModeGroup;

class ZVCameraMode {
 public:
  ZVCameraMode(uint64_t value, std::string displayName, ZVCameraModeType type,
               const std::shared_ptr<ZVCameraModeGroup>& modeGroup);

  // The group is only referred to: the mode is not added to it.
  static std::shared_ptr<ZVCameraMode> cameraModeWithValue(uint64_t value, std::string displayName,
                                                           ZVCameraModeType type,
                                                           const std::shared_ptr<ZVCameraModeGroup>& modeGroup);
  // Grouped numbering: the type from the group's type and the mode's place in the group.
  static std::shared_ptr<ZVCameraMode> cameraModeWithValue(uint64_t value, std::string displayName,
                                                           const std::shared_ptr<ZVCameraModeGroup>& modeGroup);
  // Legacy numbering: the type from the legacy mode value.
  static std::shared_ptr<ZVCameraMode> cameraLegacyModeWithValue(uint64_t value, std::string displayName,
                                                                 const std::shared_ptr<ZVCameraModeGroup>& modeGroup);
  // Flat numbering: the type from the flat mode value; no group.
  static std::shared_ptr<ZVCameraMode> cameraModeWithFlatValue(uint64_t value, std::string displayName);

  // The numbering tables; ZVCameraModeType_Unknown for anything they do not hold.
  static ZVCameraModeType modeTypeWithModeGroupType(ZVCameraModeGroupType modeGroupType, uint64_t modeValue);
  static ZVCameraModeType modeTypeByLegacyValue(uint64_t legacyValue);
  // "ZVCameraModeType_Video" …; "ZVCameraModeType_Unknown" outside 1 to 18.
  static std::string_view stringForModeType(ZVCameraModeType type);

  uint64_t value() const { return value_; }
  ZVCameraModeType type() const { return type_; }
  const std::string& displayName() const { return displayName_; }
  std::shared_ptr<ZVCameraModeGroup> modeGroup() const { return modeGroup_.lock(); }
  // Kept by the group's addMode and removeMode.
  void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup) { modeGroup_ = modeGroup; }

  // Same type and value, and equal groups; a mode without a group equals no mode, not even
  // itself. hash() is consistent with it.
  bool isEqual(const ZVCameraMode& other) const;
  size_t hash() const;
  // "<ZVCameraMode: address, value: 12, type: 1 (ZVCameraModeType_Video)>".
  std::string description() const;

 private:
  uint64_t value_;
  ZVCameraModeType type_;
  std::string displayName_;
  std::weak_ptr<ZVCameraModeGroup> modeGroup_;
};
