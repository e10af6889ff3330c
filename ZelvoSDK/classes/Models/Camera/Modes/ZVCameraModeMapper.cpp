/*
 * Rearranges the SDK-side groups by the camera's maps, then pairs the modes of both sides in two
 * lookup tables. The order of the steps matters: the read pass drops modes, the write pass moves
 * what is left, the groups are sorted, and only then are the tables filled, because a map's
 * SDK-side mode is looked for in the group where it ends up. Camera-side modes are found by group
 * value and mode value, SDK-side modes by group type and mode type.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapper.h"

#include <algorithm>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"

namespace {

// A later entry for the same mode replaces the earlier one in place.
void setEntry(ZVCameraModeMapper::ModeTable& table, const ZVCameraModeMapper::Mode& key,
              const ZVCameraModeMapper::Mode& value) {
  const auto found = std::find_if(table.begin(), table.end(), [&key](const auto& entry) { return entry.first == key; });
  if (found != table.end()) {
    found->second = value;
  } else {
    table.emplace_back(key, value);
  }
}

// Keys are compared as pointers, so an equal mode from another parse has no entry and comes back
// unchanged. The tables hold no null key, so null gives null.
ZVCameraModeMapper::Mode lookUp(const ZVCameraModeMapper::ModeTable& table, const ZVCameraModeMapper::Mode& key) {
  const auto found = std::find_if(table.begin(), table.end(), [&key](const auto& entry) { return entry.first == key; });
  return found != table.end() ? found->second : key;
}

std::string describe(const ZVCameraModeMapper::Mode& mode) {
  // The mode refers to its group weakly, so the group prints as "(null)" once it is gone. The
  // mapper holds the groups of both sides, which keeps these links alive.
  const auto group = mode ? mode->modeGroup() : nullptr;
  return (group ? group->description() : std::string("(null)")) + " : " +
         (mode ? mode->description() : std::string("(null)"));
}

}  // namespace

std::shared_ptr<ZVCameraModeMapper> ZVCameraModeMapper::modeMapperWithMaps(
    std::vector<ZVCameraModeMap> maps, ModeGroups originalModeGroups, ModeGroups mappedModeGroups,
    std::shared_ptr<const ZVCameraModePrecedenceProvider> precedenceProvider) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<ZVCameraModeMapper> mapper(new ZVCameraModeMapper());
  mapper->modeMaps_ = std::move(maps);
  mapper->originalModeGroups_ = std::move(originalModeGroups);
  mapper->mappedModeGroups_ = std::move(mappedModeGroups);
  mapper->precedenceProvider_ = std::move(precedenceProvider);
  if (!mapper->modeMaps_.empty()) {
    mapper->applyMaps();
    mapper->applySortOrder();
  }
  mapper->populateModeMappingTables();
  return mapper;
}

ZVCameraModeMapper::Mode ZVCameraModeMapper::sdkModeForOriginalMode(const Mode& mode) const {
  return lookUp(readMapTable_, mode);
}

ZVCameraModeMapper::Mode ZVCameraModeMapper::originalModeForSdkMode(const Mode& mode) const {
  return lookUp(writeMapTable_, mode);
}

void ZVCameraModeMapper::applyMaps() {
  // Reading has to come first, while modes are still in the group their map names. If mode 2 of
  // group 1 had already moved to group 0, it would be looked up as mode 2 of group 0, and without
  // such a map the read pass would drop it.
  applyMapsWithMappingAction(ZVCameraModeMappingType_Read);
  applyMapsWithMappingAction(ZVCameraModeMappingType_Write);
}

void ZVCameraModeMapper::applyMapsWithMappingAction(ZVCameraModeMappingType action) {
  for (const auto& group : mappedModeGroups_) {
    if (!group) continue;
    // Over a copy, last to first: the group's own list changes on the way.
    const ZVCameraModeGroup::Modes modes = group->modes();
    // Modes that move to the same group are appended in this order, so A, B arrive there as B, A.
    for (auto mode = modes.rbegin(); mode != modes.rend(); ++mode) {
      const ZVCameraModeMap* map = mapForMode(**mode, *group);
      if (action == ZVCameraModeMappingType_Read) {
        // Only modes with a map of their own type stay, but for the menus of setup and playback.
        const auto& segment = group->pathSegment();
        const bool keepsUnmapped = segment == kZVCameraDescriptionJSONSetupKey ||
                                   segment == kZVCameraDescriptionJSONPlaybackKey;
        // A map to type 5 keeps a mode of type 5 and drops one of type 1, in the setup and
        // playback groups too; their exception covers only modes without a map.
        if (map != nullptr ? map->VORPModeKey() != (*mode)->type() : !keepsUnmapped) group->removeMode(*mode);
      } else if (map != nullptr && map->VORPModeGroupKey() != group->type()) {
        moveMode(*mode, group, static_cast<ZVCameraModeGroupType>(map->VORPModeGroupKey()));
      }
    }
  }
}

void ZVCameraModeMapper::moveMode(const Mode& mode, const std::shared_ptr<ZVCameraModeGroup>& fromModeGroup,
                                  ZVCameraModeGroupType toModegroupWithType) {
  // The first group of the type takes the mode. It is not the source, because the caller moves a
  // mode only when the two types differ.
  const auto target = std::find_if(mappedModeGroups_.begin(), mappedModeGroups_.end(), [&](const auto& group) {
    return group && group->type() == toModegroupWithType;
  });
  // The target gets a new object because removeMode below clears the group of the one it is given;
  // if the same object were moved, it would end up without a group. When no group has the wanted
  // type, the mode is only removed.
  if (target != mappedModeGroups_.end()) {
    (*target)->addMode(ZVCameraMode::cameraModeWithValue(mode->value(), mode->displayName(), mode->type(), *target));
  }
  fromModeGroup->removeMode(mode);
}

void ZVCameraModeMapper::applySortOrder() {
  if (!precedenceProvider_) return;
  for (const auto& group : mappedModeGroups_) {
    if (!group) continue;
    ZVCameraModeGroup::Modes modes = group->modes();
    // Lower precedence comes first, and modes of equal precedence keep their order. The sort works
    // on a copy since modes() is read-only; the modes stay in their group, so setModes may leave
    // their back references alone.
    std::stable_sort(modes.begin(), modes.end(), [this](const Mode& a, const Mode& b) {
      return precedenceProvider_->precedenceForModeType(a->type()) < precedenceProvider_->precedenceForModeType(b->type());
    });
    group->setModes(std::move(modes));
  }
}

void ZVCameraModeMapper::populateModeMappingTables() {
  readMapTable_.clear();
  writeMapTable_.clear();
  for (const auto& map : modeMaps_) {
    const Mode original = matchingOriginalModeForMap(map);
    const Mode mapped = matchingMappedModeForMap(map);
    // A map needs a mode on both sides; one whose SDK group does not exist, for example, makes no
    // entry.
    if (!original || !mapped) continue;
    const uint64_t type = map.modeMappingtype();
    if (type == ZVCameraModeMappingType_Read || type == ZVCameraModeMappingType_ReadWrite) {
      setEntry(readMapTable_, original, mapped);
    }
    if (type == ZVCameraModeMappingType_Write || type == ZVCameraModeMappingType_ReadWrite) {
      // If two read_write maps lead from camera modes A and B to one SDK mode X, the read table
      // holds A to X and B to X, but the write table ends with X to B only.
      setEntry(writeMapTable_, mapped, original);
    }
  }
}

const ZVCameraModeMap* ZVCameraModeMapper::mapForMode(const ZVCameraMode& mode, const ZVCameraModeGroup& group) const {
  for (const auto& map : modeMaps_) {
    // Both numbers have to match, because a mode value is only a place within its group and can
    // recur in other groups.
    if (map.cameraModeValue() == group.value() && map.cameraSubModeValue() == mode.value()) return &map;
  }
  return nullptr;
}

ZVCameraModeMapper::Mode ZVCameraModeMapper::matchingOriginalModeForMap(const ZVCameraModeMap& map) const {
  for (const auto& group : originalModeGroups_) {
    if (!group || group->value() != map.cameraModeValue()) continue;
    for (const auto& mode : group->modes()) {
      if (mode->value() == map.cameraSubModeValue()) return mode;
    }
  }
  return nullptr;
}

ZVCameraModeMapper::Mode ZVCameraModeMapper::matchingMappedModeForMap(const ZVCameraModeMap& map) const {
  for (const auto& group : mappedModeGroups_) {
    // Goes by type, not value: a moved mode sits in a group whose value is not the one the map
    // names.
    if (!group || group->type() != map.VORPModeGroupKey()) continue;
    for (const auto& mode : group->modes()) {
      if (mode->type() == map.VORPModeKey()) return mode;
    }
  }
  return nullptr;
}

std::string ZVCameraModeMapper::description() const {
  std::string text = "\n\n------- ------- ------- ReadMapTable -------- ------- -------\n";
  for (const auto& [key, value] : readMapTable_) text += describe(key) + "  | " + describe(value) + "\n";
  text += "\n\n------- ------- ------- WriteMapTable -------- ------- -------\n";
  for (const auto& [key, value] : writeMapTable_) text += describe(key) + "  | " + describe(value) + "\n";
  return text;
}
