#pragma once
// The parsed camera description: the camera's info, its settings with their options, the filters
// between settings, the commands it advertises, its modes, mode groups and mode maps, and the
// display groups with their categories. It answers the schema questions that depend on the
// camera's current values (which options are valid now, which settings a change touches, whether
// a displayed command is usable now), reading them through the camera and never changing them.
// Filled through the setters, in the description parser's order, on one thread before the camera
// exists; read-only afterwards, when any thread may ask it. It has no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategory.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMap.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingFilter.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraCommandInfo.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraDescriptorStatusKeyMap.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "platform/foundation/Value.h"

class ZVCameraDescriptor : public std::enable_shared_from_this<ZVCameraDescriptor> {
 public:
  using Settings = ZVCameraSettingDictionary;
  using SettingList = std::vector<std::shared_ptr<ZVCameraSetting>>;
  using Options = ZVCameraSetting::Options;
  using Filters = std::vector<std::shared_ptr<ZVCameraSettingFilter>>;
  using FilterIndex = std::map<std::string, Filters, std::less<>>;
  using Groups = std::vector<std::shared_ptr<ZVCameraSettingsDisplayGroup>>;
  using Categories = std::vector<ZVCameraSettingsDisplayGroupCategory>;
  using Modes = std::vector<std::shared_ptr<ZVCameraMode>>;
  using ModeGroups = std::vector<std::shared_ptr<ZVCameraModeGroup>>;
  using ModeMaps = std::vector<ZVCameraModeMap>;

  // Settings and groups point back at the descriptor, so it lives in a shared pointer.
  static std::shared_ptr<ZVCameraDescriptor> create();

  std::shared_ptr<ZVCameraCurrentValues> camera() const { return camera_.lock(); }
  void setCamera(const std::shared_ptr<ZVCameraCurrentValues>& camera) { camera_ = camera; }

  const std::shared_ptr<ZVCameraInfo>& info() const { return info_; }
  void setInfo(std::shared_ptr<ZVCameraInfo> info) { info_ = std::move(info); }
  // 1 for a document without one.
  int64_t schemaVersion() const { return schemaVersion_; }
  void setSchemaVersion(int64_t schemaVersion) { schemaVersion_ = schemaVersion; }
  const Modes& modes() const { return modes_; }
  void setModes(Modes modes) { modes_ = std::move(modes); }
  const ModeGroups& modeGroups() const { return modeGroups_; }
  void setModeGroups(ModeGroups modeGroups) { modeGroups_ = std::move(modeGroups); }
  const ModeMaps& modeMaps() const { return modeMaps_; }
  void setModeMaps(ModeMaps modeMaps) { modeMaps_ = std::move(modeMaps); }
  const ModeGroups& mappedModeGroups() const { return mappedModeGroups_; }
  void setMappedModeGroups(ModeGroups modeGroups) { mappedModeGroups_ = std::move(modeGroups); }
  const ZVCameraCommandInfoDictionary& commands() const { return commands_; }
  void setCommands(ZVCameraCommandInfoDictionary commands) { commands_ = std::move(commands); }
  const Categories& settingsDisplayGroupCategories() const { return settingsDisplayGroupCategories_; }
  void setSettingsDisplayGroupCategories(Categories categories) {
    settingsDisplayGroupCategories_ = std::move(categories);
  }

  const Settings& settings() const { return settings_; }
  // Points every setting back here and indexes them by key path (of settings sharing a key path,
  // the index keeps one).
  void setSettings(Settings settings);
  const Filters& filters() const { return filters_; }
  // Indexes the filters by the setting they restrict and by each key their expression names.
  void setFilters(Filters filters);
  // The groups in document order, without the preset-management group unless the SDK
  // configuration includes it.
  Groups settingsDisplayGroups() const;
  // Points every group back here.
  void setSettingsDisplayGroups(Groups groups);

  const std::map<std::string, std::shared_ptr<ZVCameraSetting>, std::less<>>& settingsByKeyPath() const {
    return settingsByKeyPath_;
  }
  const FilterIndex& filtersByKeyPath() const { return filtersByKeyPath_; }
  const FilterIndex& filtersByActivationKeyPath() const { return filtersByActivationKeyPath_; }
  // The status-id table: status id text -> status key.
  static const ZVCameraDescriptorStatusKeyMap::Table& statusKeys() { return ZVCameraDescriptorStatusKeyMap::statusKeys(); }

  std::shared_ptr<ZVCameraSetting> settingForIdentifier(std::string_view identifier) const;
  std::shared_ptr<ZVCameraSetting> settingForKeyPath(std::string_view keyPath) const;
  std::optional<std::string_view> statusKeyForIdentifier(std::string_view identifier) const;

  // The groups of the first category with that key, in the category's order; none for a key that
  // no category has.
  Groups settingsDisplayGroupsByCategory(std::string_view categoryKey) const;

  // The setting's options that every applying filter allows, in the setting's order; none for an
  // unknown key path.
  std::optional<Options> currentlyValidOptionsForSettingWithKeyPath(std::string_view keyPath) const;

  // Before `keys` change from `oldValues` to `newValues` (index-aligned; a missing value reads as
  // 0): the settings whose filters start or stop applying through the change, in no particular
  // order; none when there are none.
  std::optional<SettingList> settingsAffectedByChange(const std::vector<std::string>& keys,
                                                      const std::vector<platform::Value>& oldValues,
                                                      const std::vector<platform::Value>& newValues) const;

  // Whether a command shown in a display group is usable now: the Cadrix resets while their Cadrix
  // setting is valid and on, the preset commands by the active preset; any other command always.
  bool isCommandCurrentlyValid(std::string_view identifier) const;

  std::string description() const;

 private:
  ZVCameraDescriptor() = default;

  // The camera's current value for the key as an integer; 0 when absent or without a camera.
  int64_t currentIntegerValue(std::string_view key) const;
  bool isCadrixOn(std::string_view keyPath) const;

  Groups settingsDisplayGroups_;
  std::weak_ptr<ZVCameraCurrentValues> camera_;
  std::shared_ptr<ZVCameraInfo> info_;
  int64_t schemaVersion_ = 1;
  Settings settings_;
  Filters filters_;
  ZVCameraCommandInfoDictionary commands_;
  ModeGroups modeGroups_;
  Modes modes_;
  ModeGroups mappedModeGroups_;
  ModeMaps modeMaps_;
  Categories settingsDisplayGroupCategories_;
  std::map<std::string, std::shared_ptr<ZVCameraSetting>, std::less<>> settingsByKeyPath_;
  FilterIndex filtersByKeyPath_;
  FilterIndex filtersByActivationKeyPath_;
};
