#pragma once
// A group of a camera's modes (video, photo, multi-shot …): the camera's number for it, its
// SDK-wide type, its display name and, in documents before the flat numbering, its path segment.
// The group owns its modes, in document order; each mode it holds refers back to it.
// Built while a camera description is parsed and read-only afterwards, except for the SDK-side
// groups that the mode mapper rearranges once while it is created.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"

class ZVCameraModeGroup : public std::enable_shared_from_this<ZVCameraModeGroup> {
 public:
  using Modes = std::vector<std::shared_ptr<ZVCameraMode>>;

  ZVCameraModeGroup(uint64_t value, std::string displayName, ZVCameraModeGroupType type,
                    std::optional<std::string> pathSegment);

  static std::shared_ptr<ZVCameraModeGroup> cameraModeGroupWithValue(uint64_t value, std::string displayName,
                                                                     ZVCameraModeGroupType type,
                                                                     std::optional<std::string> pathSegment);
  // The type from the path segment.
  static std::shared_ptr<ZVCameraModeGroup> cameraModeGroupWithValue(uint64_t value, std::string displayName,
                                                                     std::optional<std::string> pathSegment);
  // Flat numbering: the type from the value, no path segment.
  static std::shared_ptr<ZVCameraModeGroup> cameraModeGroupWithValue(uint64_t value, std::string displayName);

  // "video" 1, "photo" 2, "multi_shot" 3, "setup" 4, "playback" 5; else ZVCameraModeGroupType_Unknown.
  static ZVCameraModeGroupType modeGroupTypeByPathSegment(std::string_view pathSegment);
  // Flat numbering: 1000 video, 1001 photo, 1002 multi-shot; else ZVCameraModeGroupType_Unknown.
  static ZVCameraModeGroupType modeGroupTypesByValue(uint64_t value);

  const Modes& modes() const { return modes_; }
  const std::optional<std::string>& pathSegment() const { return pathSegment_; }
  uint64_t value() const { return value_; }
  ZVCameraModeGroupType type() const { return type_; }
  const std::string& displayName() const { return displayName_; }

  // Appends the mode and makes this its group; none is ignored.
  void addMode(const std::shared_ptr<ZVCameraMode>& mode);
  // Clears the mode's group, then takes that object out of the list; none is ignored.
  void removeMode(const std::shared_ptr<ZVCameraMode>& mode);
  // Replaces the list; the modes' groups stay as they are.
  void setModes(Modes modes) { modes_ = std::move(modes); }
  // The first mode of that type, or none.
  std::shared_ptr<ZVCameraMode> modeWithType(ZVCameraModeType type) const;

  // Same type and value.
  bool isEqual(const ZVCameraModeGroup& other) const { return type_ == other.type_ && value_ == other.value_; }
  size_t hash() const;
  // "<ZVCameraModeGroup: address 1000 Video>".
  std::string description() const;

 private:
  Modes modes_;
  std::optional<std::string> pathSegment_;
  uint64_t value_;
  ZVCameraModeGroupType type_;
  std::string displayName_;
};
