/*
 * Stores the parsed description and answers questions about it by testing filter expressions
 * against the camera's values. setSettings and setFilters build the lookup maps that the queries
 * rely on, so an answer covers only what was last set. currentlyValidOptionsForSettingWithKeyPath
 * goes from key path to setting to filters, while settingsAffectedByChange goes from changed keys
 * through the activation index to the same filters. isCommandCurrentlyValid builds on the valid
 * options for the Cadrix resets and asks the camera directly about presets. The camera is held
 * weakly, and without one every condition value that is not supplied by the caller reads as 0.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"

namespace {

// A filter expression is a conjunction such as "a==1&&b==2". Nothing trims the parts, so a space
// beside a separator stays in the key and keeps it from matching.
constexpr std::string_view kConditionSeparator = "&&";
constexpr std::string_view kEqualsSeparator = "==";

// The parts of `text` between the separators, empty parts kept: "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  // The parts are views into `text`, which must outlive them. The separator must not be empty, or
  // the search would find the same position forever.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string_view::npos; start = found + separator.size()) {
    parts.push_back(text.substr(start, found - start));
  }
  // After a trailing separator `start` equals the size, so "a&&" yields "a" and "".
  parts.push_back(text.substr(start));
  return parts;
}

// One "key==value" condition; none for a condition without exactly one "==".
struct Condition {
  // A view into the expression given to conditionsOf, valid only as long as that text.
  std::string_view key;
  int64_t value = 0;
};

// A malformed part keeps its place as an empty entry instead of being dropped, so that the callers
// treat the whole filter as not applying. "a==1&&b" gives {a, 1} and an empty entry; "a==1==2" has
// three sides and gives one empty entry, as does an empty expression.
std::vector<std::optional<Condition>> conditionsOf(std::string_view expression) {
  std::vector<std::optional<Condition>> conditions;
  for (const auto part : split(expression, kConditionSeparator)) {
    const auto sides = split(part, kEqualsSeparator);
    if (sides.size() == 2) {
      conditions.push_back(Condition{sides[0], integerValueOfText(sides[1])});
    } else {
      conditions.push_back(std::nullopt);
    }
  }
  return conditions;
}

// A current value as an integer, as number objects and texts give theirs; 0 for anything else.
int64_t integerValue(const platform::Value* value) {
  // Absent counts as 0, so a condition "x==0" also holds when there is no value for x.
  if (!value) return 0;
  if (const std::string* text = value->stringPtr()) return integerValueOfText(*text);
  return value->isNumber() ? value->toInt64() : 0;
}

}  // namespace

// The constructor is private, which rules out std::make_shared. Handing the new object to a
// shared_ptr is also what makes shared_from_this work in the setters.
std::shared_ptr<ZVCameraDescriptor> ZVCameraDescriptor::create() {
  return std::shared_ptr<ZVCameraDescriptor>(new ZVCameraDescriptor());
}

void ZVCameraDescriptor::setSettings(Settings settings) {
  settings_ = std::move(settings);
  std::map<std::string, std::shared_ptr<ZVCameraSetting>, std::less<>> index;
  // Throws std::bad_weak_ptr unless a shared_ptr already owns the descriptor.
  const auto self = shared_from_this();
  for (const auto& [identifier, setting] : settings_) {
    (void)identifier;
    if (!setting) continue;
    setting->setCameraDescriptor(self);
    // The setting visited last wins a shared key path. The others stay reachable by identifier.
    index.insert_or_assign(setting->keyPath(), setting);
  }
  settingsByKeyPath_ = std::move(index);
}

// Both indexes are built aside and replace the old ones, so nothing from an earlier filter list
// remains. Filters are indexed without looking at the settings, so one may name a key path that no
// setting has.
void ZVCameraDescriptor::setFilters(Filters filters) {
  filters_ = std::move(filters);
  FilterIndex byKeyPath;
  FilterIndex byActivation;
  for (const auto& filter : filters_) {
    if (!filter) continue;
    byKeyPath[filter->settingKeyPath()].push_back(filter);
    // A filter with "a==1&&b==2" is listed under both "a" and "b", since a change to either can
    // switch it. If one key occurs twice, the filter is listed twice under it, and
    // settingsAffectedByChange drops the repeat.
    for (const auto part : split(filter->expression(), kConditionSeparator)) {
      // Without "==" the position is npos and substr takes the whole part as the key.
      const size_t equals = part.find(kEqualsSeparator);
      byActivation[std::string(part.substr(0, equals))].push_back(filter);
    }
  }
  filtersByKeyPath_ = std::move(byKeyPath);
  filtersByActivationKeyPath_ = std::move(byActivation);
}

void ZVCameraDescriptor::setSettingsDisplayGroups(Groups groups) {
  const auto self = shared_from_this();
  for (const auto& group : groups) {
    if (group) group->setCameraDescriptor(self);
  }
  settingsDisplayGroups_ = std::move(groups);
}

// The configuration is read on each call while the stored list stays complete, so a changed
// setting there shows in the next answer.
ZVCameraDescriptor::Groups ZVCameraDescriptor::settingsDisplayGroups() const {
  if (ZelvoSDKConfiguration::sharedInstance().shouldIncludePresetManagementDisplayGroup()) return settingsDisplayGroups_;
  Groups groups;
  for (const auto& group : settingsDisplayGroups_) {
    if (group->key() != kZVCameraSettingsDisplayGroup_ManagePreset) groups.push_back(group);
  }
  return groups;
}

// Starts from settingsDisplayGroups(), so a preset-management group hidden there stays hidden here
// even if the category lists it. Keys without a matching group are passed over.
ZVCameraDescriptor::Groups ZVCameraDescriptor::settingsDisplayGroupsByCategory(std::string_view categoryKey) const {
  const auto category = std::find_if(settingsDisplayGroupCategories_.begin(), settingsDisplayGroupCategories_.end(),
                                     [&](const auto& candidate) { return candidate.key() == categoryKey; });
  if (category == settingsDisplayGroupCategories_.end()) return {};
  const auto& keys = category->displayGroupKeys();
  // The index of the group's key in the category, or keys.size() when it is not listed. With keys
  // B, A and document groups A, B, C, group C gets 2 and is left out, and sorting by 1 and 0
  // returns B, A.
  const auto position = [&keys](const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group) {
    return std::find(keys.begin(), keys.end(), group->key()) - keys.begin();
  };
  Groups groups;
  for (const auto& group : settingsDisplayGroups()) {
    if (position(group) < static_cast<std::ptrdiff_t>(keys.size())) groups.push_back(group);
  }
  // Stable, so groups with the same key keep their document order.
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return position(a) < position(b); });
  return groups;
}

std::shared_ptr<ZVCameraSetting> ZVCameraDescriptor::settingForIdentifier(std::string_view identifier) const {
  const auto found = settings_.find(identifier);
  return found != settings_.end() ? found->second : nullptr;
}

std::shared_ptr<ZVCameraSetting> ZVCameraDescriptor::settingForKeyPath(std::string_view keyPath) const {
  const auto found = settingsByKeyPath_.find(keyPath);
  return found != settingsByKeyPath_.end() ? found->second : nullptr;
}

std::optional<std::string_view> ZVCameraDescriptor::statusKeyForIdentifier(std::string_view identifier) const {
  const auto& keys = statusKeys();
  const auto found = keys.find(identifier);
  if (found == keys.end()) return std::nullopt;
  return found->second;
}

int64_t ZVCameraDescriptor::currentIntegerValue(std::string_view key) const {
  // The lock keeps the camera alive for the length of the read.
  const auto camera = camera_.lock();
  if (!camera) return 0;
  const auto value = camera->valueForSettingsKey(key);
  return integerValue(value ? &*value : nullptr);
}

// Starts with a copy of all the options and lets each applying filter strike out what it does not
// allow. With options 1, 2, 3 and two applying filters that allow 1, 2 and 2, 3, only 2 is left.
// The result can be an empty list, which differs from none for an unknown key path.
std::optional<ZVCameraDescriptor::Options> ZVCameraDescriptor::currentlyValidOptionsForSettingWithKeyPath(
    std::string_view keyPath) const {
  const auto setting = settingForKeyPath(keyPath);
  if (!setting) return std::nullopt;
  Options options = setting->allOptions();
  const auto filters = filtersByKeyPath_.find(keyPath);
  if (filters == filtersByKeyPath_.end()) return options;
  for (const auto& filter : filters->second) {
    const auto conditions = conditionsOf(filter->expression());
    // The condition list has at least one entry, because split returns at least one part, so an
    // empty expression cannot pass as trivially true.
    const bool applies = std::all_of(conditions.begin(), conditions.end(), [this](const auto& condition) {
      return condition && currentIntegerValue(condition->key) == condition->value;
    });
    if (!applies) continue;
    const auto allowed = filter->filteredOptions();
    std::erase_if(options, [&allowed](const auto& option) {
      return std::find(allowed.begin(), allowed.end(), option) == allowed.end();
    });
  }
  return options;
}

// Only filters that name a changed key are tested, since the outcome of the others cannot differ
// between the old and new values.
std::optional<ZVCameraDescriptor::SettingList> ZVCameraDescriptor::settingsAffectedByChange(
    const std::vector<std::string>& keys, const std::vector<platform::Value>& oldValues,
    const std::vector<platform::Value>& newValues) const {
  // Each filter once, in the order the changed keys name them.
  Filters candidates;
  // One filter can be listed under several of the changed keys.
  std::set<const ZVCameraSettingFilter*> seen;
  for (const auto& key : keys) {
    const auto listed = filtersByActivationKeyPath_.find(key);
    if (listed == filtersByActivationKeyPath_.end()) continue;
    for (const auto& filter : listed->second) {
      if (seen.insert(filter.get()).second) candidates.push_back(filter);
    }
  }

  // A filter's setting is touched when the filter applies before the change and not after, or
  // the other way round. Conditions on keys that do not change read the camera's current value.
  const auto applies = [&](const ZVCameraSettingFilter& filter, const std::vector<platform::Value>& values) {
    for (const auto& condition : conditionsOf(filter.expression())) {
      if (!condition) return false;
      // If `keys` holds a key twice, the value at its first position counts.
      const auto changed = std::find(keys.begin(), keys.end(), condition->key);
      int64_t value;
      if (changed == keys.end()) {
        value = currentIntegerValue(condition->key);
      } else {
        const size_t index = static_cast<size_t>(changed - keys.begin());
        value = integerValue(index < values.size() ? &values[index] : nullptr);
      }
      if (value != condition->value) return false;
    }
    return true;
  };

  SettingList affected;
  std::set<std::string, std::less<>> affectedKeyPaths;
  for (const auto& filter : candidates) {
    // For "a==1&&b==2" with a going from 0 to 1, the filter starts applying if the camera's b is
    // 2, so its setting is affected. If b is 3, it applies neither before nor after and is
    // skipped.
    if (applies(*filter, oldValues) == applies(*filter, newValues)) continue;
    const auto setting = settingForKeyPath(filter->settingKeyPath());
    // Several filters can restrict one setting, so the key path set keeps it from being listed
    // twice.
    if (setting && affectedKeyPaths.insert(setting->keyPath()).second) affected.push_back(setting);
  }
  if (affected.empty()) return std::nullopt;
  return affected;
}

bool ZVCameraDescriptor::isCadrixOn(std::string_view keyPath) const {
  const auto setting = settingForKeyPath(keyPath);
  if (!setting) return false;
  const auto valid = currentlyValidOptionsForSettingWithKeyPath(keyPath);
  // An empty list means that the applying filters leave no option, so the setting counts as off
  // whatever value the camera holds.
  if (!valid || valid->empty()) return false;
  const auto camera = camera_.lock();
  const auto value = camera ? camera->valueForSettingsKey(keyPath) : std::nullopt;
  if (!value) return false;
  // The value must belong to one of the setting's options; an unknown value counts as off, as does
  // the option with value 0.
  const auto option = setting->optionWithValue(static_cast<uint64_t>(integerValue(&*value)));
  return option && option->value() != 0;
}

bool ZVCameraDescriptor::isCommandCurrentlyValid(std::string_view identifier) const {
  struct CadrixReset {
    std::string_view command;
    std::string_view setting;
  };
  static constexpr CadrixReset kCadrixResets[] = {
      {kZVCameraCommand_CadrixResetToDefault, kZVCameraSetting_GeneralCadrix},
      {kZVCameraCommand_VideoCadrixResetToDefault, kZVCameraSetting_VideoCadrix},
      {kZVCameraCommand_PhotoCadrixResetToDefault, kZVCameraSetting_PhotoCadrix},
      {kZVCameraCommand_MultishotCadrixResetToDefault, kZVCameraSetting_MultiShotCadrix},
      {kZVCameraCommandLegacy_ResetCadrix, kZVCameraSetting_VideoCadrix},
  };
  // The table is searched first, and two of its commands share the video setting.
  for (const auto& reset : kCadrixResets) {
    if (reset.command == identifier) return isCadrixOn(reset.setting);
  }
  if (identifier == kZVCameraCommand_RemovePreset || identifier == kZVCameraCommand_ResetPreset) {
    const auto camera = camera_.lock();
    if (!camera) return false;
    const bool userDefined = camera->isActivePresetUserDefined();
    // A user-defined preset can be removed but not reset; any other preset can be reset only once
    // modified, and never removed.
    return identifier == kZVCameraCommand_RemovePreset ? userDefined : !userDefined && camera->isActivePresetModified();
  }
  return true;
}

std::string ZVCameraDescriptor::description() const {
  // Renders items as "(a, b)", or "()" when there are none; `text` turns one item into a string.
  const auto list = [](const auto& items, const auto& text) {
    std::string out = "(";
    bool first = true;
    for (const auto& item : items) {
      out += (first ? "" : ", ") + text(item);
      first = false;
    }
    return out + ")";
  };
  const auto filterIndex = [&](const FilterIndex& index) {
    return list(index, [&](const auto& entry) {
      return "\"" + entry.first + "\": " + list(entry.second, [](const auto& filter) { return filter->description(); });
    });
  };
  char address[48];
  std::snprintf(address, sizeof address, "ZVCameraDescriptor %p", static_cast<const void*>(this));
  // Reads the stored display groups directly, so the preset-management group appears here even
  // when settingsDisplayGroups() hides it.
  return std::string(address) + " info:" + (info_ ? info_->description() : "(null)") +
         " schemaVersion:" + std::to_string(schemaVersion_) +
         " settings:" + list(settings_, [](const auto& entry) { return entry.second->description(); }) +
         " filtersByKeyPath:" + filterIndex(filtersByKeyPath_) +
         " filtersByActivationKeyPath:" + filterIndex(filtersByActivationKeyPath_) +
         " commands:" + list(commands_, [](const auto& entry) { return entry.first; }) +
         " modeGroups:" + list(modeGroups_, [](const auto& group) { return group->description(); }) +
         " modes:" + list(modes_, [](const auto& mode) { return mode->description(); }) +
         " settingsDisplayGroups:" + list(settingsDisplayGroups_, [](const auto& group) { return group->description(); }) +
         " statusKeys:" + std::to_string(statusKeys().size()) + " entries";
}
