#pragma once
// One entry of a camera description's "camera_mode_map" (documents before schema 5): a camera
// mode, named by its group value and its value inside the group, and the SDK group type and mode
// type it stands for, used when reading the current mode, when setting one, or both.
// The three name tables are fixed; any thread. A map is a plain value.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

enum ZVCameraModeMappingType : uint64_t {
  ZVCameraModeMappingType_Unknown = 0,
  ZVCameraModeMappingType_Read = 1,
  ZVCameraModeMappingType_Write = 2,
  ZVCameraModeMappingType_ReadWrite = 3,
};

class ZVCameraModeMap {
 public:
  using NameTable = std::map<std::string_view, uint64_t, std::less<>>;

  // "read" 1, "write" 2, "read_write" 3.
  static const NameTable& modeMapTypes();
  // SDK group types by name: "video" 1, "photo" 2, "multishot" 3 (no underscore), "setup" 4,
  // "playback" 5, "unknown" 0.
  static const NameTable& cameraModeGroups();
  // SDK mode types by name ("video" 1 … "video_zipflow" 15, "unknown" 0).
  static const NameTable& cameraModes();

  // The texts through the three tables; an absent or unknown text gives 0.
  static ZVCameraModeMap cameraModeMapWithType(std::optional<std::string_view> type, uint64_t modeValue,
                                               uint64_t submodeValue, std::optional<std::string_view> VORPModeGroupKey,
                                               std::optional<std::string_view> VORPModeKey);

  uint64_t modeMappingtype() const { return modeMappingtype_; }
  uint64_t cameraModeValue() const { return cameraModeValue_; }
  uint64_t cameraSubModeValue() const { return cameraSubModeValue_; }
  uint64_t VORPModeGroupKey() const { return VORPModeGroupKey_; }
  uint64_t VORPModeKey() const { return VORPModeKey_; }
  const std::optional<std::string>& mapDescription() const { return mapDescription_; }
  void setMapDescription(std::optional<std::string> mapDescription) { mapDescription_ = std::move(mapDescription); }

 private:
  uint64_t modeMappingtype_ = 0;
  uint64_t cameraModeValue_ = 0;
  uint64_t cameraSubModeValue_ = 0;
  uint64_t VORPModeGroupKey_ = 0;
  uint64_t VORPModeKey_ = 0;
  std::optional<std::string> mapDescription_;
};
