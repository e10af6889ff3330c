#pragma once
// Presents the modes of a camera of the grouped numbering the way the SDK shows them. It works on
// two independent copies of the camera's groups: the camera-side copy stays as described; the
// SDK-side copy is rearranged once, at creation, by the camera's mode maps (modes without a map
// leave their group, modes mapped to another group type move there) and each of its groups is
// sorted by the precedence provider. Two tables then translate between the sides: camera-side
// mode to SDK-side mode when reading the camera's current mode, SDK-side to camera-side when
// setting one. With no maps nothing is rearranged or sorted and every mode translates to itself.
// All work happens in modeMapperWithMaps, on the thread that creates the camera; afterwards the
// mapper only answers lookups, from any thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMap.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModePrecedenceProvider.h"

class ZVCameraModeMapper {
 public:
  using Mode = std::shared_ptr<ZVCameraMode>;
  using ModeGroups = std::vector<std::shared_ptr<ZVCameraModeGroup>>;
  // Keyed by the mode objects themselves, in the order the entries were made.
  using ModeTable = std::vector<std::pair<Mode, Mode>>;

  // Rearranges the groups of `mappedModeGroups` in place: the descriptor holding them shows the
  // result too.
  static std::shared_ptr<ZVCameraModeMapper> modeMapperWithMaps(
      std::vector<ZVCameraModeMap> maps, ModeGroups originalModeGroups, ModeGroups mappedModeGroups,
      std::shared_ptr<const ZVCameraModePrecedenceProvider> precedenceProvider);

  // The SDK-side mode a camera-side mode reads as; the mode itself when it has no entry.
  Mode sdkModeForOriginalMode(const Mode& mode) const;
  // The camera-side mode to set for an SDK-side mode; the mode itself when it has no entry.
  Mode originalModeForSdkMode(const Mode& mode) const;

  const std::vector<ZVCameraModeMap>& modeMaps() const { return modeMaps_; }
  const ModeGroups& originalModeGroups() const { return originalModeGroups_; }
  const ModeGroups& mappedModeGroups() const { return mappedModeGroups_; }
  const ModeTable& readMapTable() const { return readMapTable_; }
  const ModeTable& writeMapTable() const { return writeMapTable_; }
  const std::shared_ptr<const ZVCameraModePrecedenceProvider>& precedenceProvider() const { return precedenceProvider_; }

  // Both tables, one "group : mode  | group : mode" line per entry.
  std::string description() const;

 private:
  ZVCameraModeMapper() = default;

  void applyMaps();
  void applyMapsWithMappingAction(ZVCameraModeMappingType action);
  void applySortOrder();
  void populateModeMappingTables();
  void moveMode(const Mode& mode, const std::shared_ptr<ZVCameraModeGroup>& fromModeGroup,
                ZVCameraModeGroupType toModegroupWithType);
  // The first map naming the mode's value inside the group's value.
  const ZVCameraModeMap* mapForMode(const ZVCameraMode& mode, const ZVCameraModeGroup& group) const;
  Mode matchingOriginalModeForMap(const ZVCameraModeMap& map) const;
  Mode matchingMappedModeForMap(const ZVCameraModeMap& map) const;

  std::vector<ZVCameraModeMap> modeMaps_;
  ModeGroups originalModeGroups_;
  ModeGroups mappedModeGroups_;
  ModeTable readMapTable_;
  ModeTable writeMapTable_;
  std::shared_ptr<const ZVCameraModePrecedenceProvider> precedenceProvider_;
};
