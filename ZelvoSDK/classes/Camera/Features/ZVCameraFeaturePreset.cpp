/*
 * Turns changes of the camera's status into a mirrored preset list, an active preset, delegate
 * calls and notifications. The groups are read from the camera at each call, while the active
 * group's list and the active preset are kept under mutex_. A change refreshes the list first and
 * then searches it for the active preset, so that order matters. Instances come from create,
 * because start needs the shared owner for its weak pointers.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePreset.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVCameraFeaturePreset> ZVCameraFeaturePreset::create(const std::shared_ptr<ZVCamera>& camera) {
  auto feature = std::shared_ptr<ZVCameraFeaturePreset>(new ZVCameraFeaturePreset(camera));
  feature->start();
  return feature;
}

void ZVCameraFeaturePreset::registerFeatureClass() {
  // The constructor is private and start has to follow it, so the template registration, which
  // only constructs, does not fit here.
  ZVCameraFeatureManager::registerFeatureClass(std::string(kClassName), [](const std::shared_ptr<ZVCamera>& camera) {
    return std::static_pointer_cast<ZVCameraFeature>(create(camera));
  });
}

ZVCameraFeaturePreset::ZVCameraFeaturePreset(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {}

ZVCameraFeaturePreset::~ZVCameraFeaturePreset() {
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void ZVCameraFeaturePreset::start() {
  const auto owner = camera();
  auto presets = computeCurrentPresets();
  {
    std::lock_guard lock(mutex_);
    currentPresets_ = std::move(presets);
  }
  // Runs before observer_ is set, so the first values are stored silently: updateActivePreset
  // dispatches only once the observation exists.
  updateActivePreset();
  if (!owner) return;
  std::weak_ptr<ZVCameraFeaturePreset> weak = shared_from_this();
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), owner, [weak](const platform::Notification& notification) {
        if (const auto self = weak.lock()) self->cameraStatusChanged(notification);
      });
}

bool ZVCameraFeaturePreset::isSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_SetPreset);
}

void ZVCameraFeaturePreset::setPreset(const ZVCameraPreset& preset, ErrorCompletion completion) {
  const auto owner = camera();
  if (!owner) return;
  owner->processCommand(std::make_shared<ZVSetPresetCommand>(preset.identifier()),
                        [completion](ZVCommandResponsePtr response) {
                          if (completion) completion(response ? response->error() : nullptr);
                        });
}

// ---- The camera's state ---------------------------------------------------------------------

uint64_t ZVCameraFeaturePreset::stateNumber(std::string_view key) const {
  // The result 0 covers a missing camera, a missing value and a reported 0; callers cannot tell
  // these apart.
  const auto owner = camera();
  const auto value = owner ? owner->valueForSettingsKey(key) : std::nullopt;
  return value ? value->toUInt64() : 0;
}

ZVCameraPresetGroups ZVCameraFeaturePreset::supportedPresetGroups() const {
  ZVCameraPresetGroups groups;
  const auto owner = camera();
  const auto stored = owner ? owner->valueForSettingsKey(kZVCameraCustomStatus_PresetData) : std::nullopt;
  if (!stored || !stored->arrayPtr()) return groups;
  for (const auto& item : *stored->arrayPtr()) {
    // Items that are not preset groups are left out, so callers can use each group without a null
    // check.
    if (auto group = item.objectAs<ZVCameraPresetGroup>()) groups.push_back(std::move(group));
  }
  return groups;
}

// When no group carries the reported identifier there is no active group, and
// computeCurrentPresets then gives an empty list.
std::shared_ptr<const ZVCameraPresetGroup> ZVCameraFeaturePreset::activePresetGroup() const {
  const uint64_t active = stateNumber(kZVCameraStatus_AppActivePresetsGroup);
  for (const auto& group : supportedPresetGroups()) {
    if (group->identifier() == active) return group;
  }
  return nullptr;
}

ZVCameraPresetGroup::Presets ZVCameraFeaturePreset::computeCurrentPresets() const {
  const auto group = activePresetGroup();
  return group ? group->presets() : ZVCameraPresetGroup::Presets{};
}

std::shared_ptr<const ZVCameraPreset> ZVCameraFeaturePreset::presetWithIdentifier(uint64_t identifier) const {
  for (const auto& group : supportedPresetGroups()) {
    for (const auto& preset : group->presets()) {
      if (preset && preset->identifier() == identifier) return preset;
    }
  }
  return nullptr;
}

ZVCameraPresetGroup::Presets ZVCameraFeaturePreset::currentPresets() const {
  std::lock_guard lock(mutex_);
  return currentPresets_;
}

std::shared_ptr<const ZVCameraPreset> ZVCameraFeaturePreset::activePreset() const {
  std::lock_guard lock(mutex_);
  return activePreset_;
}

std::shared_ptr<ZVCameraFeaturePresetDelegate> ZVCameraFeaturePreset::delegate() const {
  std::lock_guard lock(mutex_);
  // The caller gets a strong pointer and the mutex is free again before a delegate method runs, so
  // the delegate may call back into the feature.
  return delegate_.lock();
}

void ZVCameraFeaturePreset::setDelegate(std::weak_ptr<ZVCameraFeaturePresetDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// ---- ZVCameraPresetState --------------------------------------------------------------------

bool ZVCameraFeaturePreset::isActivePresetUserDefined() const {
  const auto preset = activePreset();
  return preset && preset->isUserDefined();
}

bool ZVCameraFeaturePreset::isActivePresetModified() const {
  const auto preset = activePreset();
  return preset && preset->isModified();
}

std::vector<ZVCameraCurrentValues::UserDefinedPreset> ZVCameraFeaturePreset::userDefinedPresets() const {
  std::vector<ZVCameraCurrentValues::UserDefinedPreset> presets;
  for (const auto& group : supportedPresetGroups()) {
    for (const auto& preset : group->presets()) {
      if (preset && preset->isUserDefined()) {
        presets.push_back({static_cast<int64_t>(preset->identifier()), preset->title().text()});
      }
    }
  }
  return presets;
}

std::optional<std::vector<uint64_t>> ZVCameraFeaturePreset::supportedPresetGroupIdentifiers() const {
  const auto owner = camera();
  // None means the camera has not reported its groups; an empty list means it has, but without an
  // item that is a preset group.
  if (!owner || !owner->valueForSettingsKey(kZVCameraCustomStatus_PresetData)) return std::nullopt;
  std::vector<uint64_t> identifiers;
  for (const auto& group : supportedPresetGroups()) identifiers.push_back(group->identifier());
  return identifiers;
}

// ---- Changes --------------------------------------------------------------------------------

void ZVCameraFeaturePreset::dispatch(void (ZVCameraFeaturePresetDelegate::*call)(ZVCameraFeaturePreset&),
                                     std::string_view notification) {
  std::weak_ptr<ZVCameraFeaturePreset> weak = shared_from_this();
  // The name is copied into a string because the block outlives this call and a view might not.
  // The delegate is looked up at delivery, so one set in the meantime is the one called, and a
  // feature released by then sends nothing.
  platform::DispatchQueue::main()->async([weak, call, name = std::string(notification)] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) ((*delegate).*call)(*self);
    platform::NotificationCenter::defaultCenter().post(name, self);
  });
}

void ZVCameraFeaturePreset::updateActivePreset() {
  const uint64_t active = stateNumber(kZVCameraStatus_AppActivePreset);
  std::shared_ptr<const ZVCameraPreset> found;
  // Searches a copy. currentPresets takes mutex_ itself, and that mutex is not recursive, so the
  // search has to be over before the lock below is taken.
  for (const auto& preset : currentPresets()) {
    if (preset && preset->identifier() == active) {
      found = preset;
      break;
    }
  }
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    const uint64_t previous = activePreset_ ? activePreset_->identifier() : 0;
    // A preset that is not in the current group leaves the active one as it was.
    if (found) activePreset_ = found;
    // Only a different identifier counts as a change. With preset 5 active, a report of 7 that is
    // in the list dispatches; a refreshed copy of 5 replaces the stored object, with its current
    // title and modified flag, but dispatches nothing.
    changed = activePreset_ && activePreset_->identifier() != previous;
  }
  if (changed && observer_) {
    dispatch(&ZVCameraFeaturePresetDelegate::activePresetDidChange, kZVCameraActivePresetChangeNotification);
  }
}

void ZVCameraFeaturePreset::cameraStatusChanged(const platform::Notification& notification) {
  const auto changed = [&](std::string_view key) { return ZVCameraChangeContainsKey(notification.userInfo, key); };
  if (changed(kZVCameraCustomStatus_PresetData) || changed(kZVCameraStatus_AppActivePresetsGroup)) {
    auto presets = computeCurrentPresets();
    {
      std::lock_guard lock(mutex_);
      currentPresets_ = std::move(presets);
    }
    // Sent without comparing the lists, since a preset's title or flags can change while the
    // identifiers stay the same.
    dispatch(&ZVCameraFeaturePresetDelegate::currentPresetsDidChange, kZVCameraCurrentPresetsChangeNotification);
    updateActivePreset();
  }
  // If one notification brings both a new group and a new active preset, the block above has
  // already found the preset in the new list. This call then sees the same identifier and does not
  // dispatch a second time.
  if (changed(kZVCameraStatus_AppActivePreset)) updateActivePreset();
}
