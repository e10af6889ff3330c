// The state store: intake of status and settings, what changed, and the ordered main-queue
// reports of the change.

#include <algorithm>

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

// Absent on either side counts as a difference, even from another absence.
template <class T>
bool sameObject(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  return a && b && a->isEqual(*b);
}

// Compares pairwise and in order, so the same groups in another order count as a change, as does a
// null entry.
bool sameGroups(const ZVCamera::ModeGroups& a, const ZVCamera::ModeGroups& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return sameObject(x, y); });
}

// Store keys are compared and looked up as text, so a key that is not a string is turned into its
// description first.
std::string keyText(const platform::Value& key) { return key.isString() ? key.string() : key.description(); }

platform::Value keyArray(const ZVCamera::Keys& keys) {
  platform::Value::Array array;
  for (const auto& key : keys) array.emplace_back(key);
  return platform::Value(std::move(array));
}

platform::Value changeUserInfo(platform::Value keys) {
  platform::Dictionary userInfo;
  userInfo.set(platform::Value(kZVKeyValueChangeNewKey), std::move(keys));
  return platform::Value(std::move(userInfo));
}

}  // namespace

// Hands out the current snapshot. The dictionary behind it is not changed in place: an update
// stores a new one, so a reader can go on using its copy of the pointer without the lock.
std::shared_ptr<const platform::Dictionary> ZVCamera::settings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

void ZVCamera::storeSettings(std::shared_ptr<const platform::Dictionary> settings) {
  std::lock_guard lock(settingsMutex_);
  settings_ = std::move(settings);
}

// The local pointer keeps the snapshot alive while the found value is copied. An absent key gives
// nullopt.
std::optional<platform::Value> ZVCamera::valueForSettingsKey(std::string_view key) const {
  const auto store = settings();
  const platform::Value* value = store->find(key);
  if (!value) return std::nullopt;
  return *value;
}

// Translates the camera's identifiers into status keys. An identifier the descriptor does not know
// is kept under its own text, so unknown status still reaches the store and the reports.
platform::Dictionary ZVCamera::parseCameraStatus(const platform::Dictionary& status) const {
  platform::Dictionary parsed;
  for (const auto& [key, value] : status) {
    const std::string id = keyText(key);
    const auto statusKey = descriptor_->statusKeyForIdentifier(id);
    parsed.set(statusKey ? platform::Value(*statusKey) : platform::Value(id), value);
  }
  return parsed;
}

// Files values under the settings' key paths. Unlike status, a setting the descriptor does not
// know is dropped.
platform::Dictionary ZVCamera::parseCameraSettings(const platform::Dictionary& settings) const {
  platform::Dictionary parsed;
  for (const auto& [key, value] : settings) {
    if (const auto setting = descriptor_->settingForIdentifier(keyText(key))) {
      parsed.set(platform::Value(setting->keyPath()), value);
    }
  }
  return parsed;
}

// Takes a dictionary and ignores other values. Status may be partial: keys it lacks keep their
// stored values.
void ZVCamera::updateStatus(const platform::Value& status) {
  const platform::Dictionary* incoming = status.dictionaryPtr();
  if (!incoming) return;
  // A camera that is off streams nothing, whatever it last said.
  const platform::Value* poweredOn = incoming->find(kZVCameraCustomStatus_PoweredOn);
  // A missing power key does not mean off, so the stream flag is overridden just when the key is
  // there and false.
  if (poweredOn && !poweredOn->toBool()) {
    // The incoming dictionary is read-only, so the override goes into a copy, before parsing, and
    // takes the same path as reported status.
    platform::Dictionary copy = *incoming;
    copy.set(platform::Value(kZVCameraStatus_StreamSupported), platform::Value(false));
    intake(parseCameraStatus(copy), true);
    return;
  }
  intake(parseCameraStatus(*incoming), true);
}

// Passes false for analytics, so a change in settings alone does not start a fetch.
void ZVCamera::updateSettings(const platform::Value& settings) {
  const platform::Dictionary* incoming = settings.dictionaryPtr();
  if (!incoming) return;
  intake(parseCameraSettings(*incoming), false);
}

// The common path for status and settings. intakeMutex_ spans the comparison, the store and the
// queueing of reports, so two intakes cannot work from the same old state, and their reports reach
// the main queue in the order the changes were stored. Input that changes nothing causes no
// report.
void ZVCamera::intake(const platform::Dictionary& parsed, bool fetchAnalytics) {
  bool changed = false;
  {
    std::lock_guard lock(intakeMutex_);
    Keys changedKeys;
    Values oldValues;
    Values newValues;
    changed = compareState(*settings(), parsed, &changedKeys, &oldValues, &newValues);
    if (changed) processChangedKeys(changedKeys, parsed, oldValues, newValues);
  }
  if (changed && fetchAnalytics) {
    // Queued after the reports of the change, so the delegate hears of the new state before
    // analytics are fetched.
    onMain([](const std::shared_ptr<ZVCamera>& camera) { camera->fetchCameraAnalytics(); });
  }
}

// Fills three parallel lists with what newState changes. Keys found only in oldState are not
// looked at, so absence is not a removal. With old {a: 1, b: 2} and new {b: 3, c: 4} the keys are
// b and c, the old values 2 and -1, the new values 3 and 4. When nothing differs it returns false
// and leaves the outputs untouched.
bool ZVCamera::compareState(const platform::Dictionary& oldState, const platform::Dictionary& newState,
                            Keys* changedKeys, Values* oldValues, Values* newValues) {
  // Stands in for a value that was absent before or is null now, so that the lists stay equally
  // long.
  const platform::Value none(int64_t{-1});
  Keys keys;
  Values olds;
  Values news;
  for (const auto& [key, value] : newState) {
    const platform::Value* old = oldState.find(key);
    if (old && *old == value) continue;
    const std::string text = keyText(key);
    // Two different keys can have the same text. The first one found wins, which keeps the key
    // list free of duplicates.
    if (std::find(keys.begin(), keys.end(), text) != keys.end()) continue;
    keys.push_back(text);
    olds.push_back(old ? *old : none);
    news.push_back(value.isNull() ? none : value);
  }
  if (keys.empty()) return false;
  if (changedKeys) *changedKeys = std::move(keys);
  if (oldValues) *oldValues = std::move(olds);
  if (newValues) *newValues = std::move(news);
  return true;
}

// Besides a setting's own key path, preset data counts as a change to the default preset setting,
// whose options come from the provider that updateSettingOptionsProviders installs.
std::shared_ptr<ZVCameraSetting> ZVCamera::changedSettingForState(std::string_view key) const {
  if (auto setting = descriptor_->settingForKeyPath(key)) return setting;
  if (key == kZVCameraCustomStatus_PresetData) return descriptor_->settingForKeyPath(kZVCameraSetting_SetupDefaultPreset);
  return nullptr;
}

// Applies one change and queues its reports. It runs under intakeMutex_ and in a fixed order: read
// the old modes and options, store the merged state, read them again, then report the differences.
// Storing earlier would make old and new look alike.
void ZVCamera::processChangedKeys(const Keys& changedKeys, const platform::Dictionary& newState,
                                  const Values& oldValues, const Values& newValues) {
  const ModeGroups oldModeGroups = supportedModeGroups();
  const auto oldMode = mode();

  // The settings the change touches, once each, in the order found.
  SettingList affected;
  // Matches by pointer first and by isEqual second, so a setting reached both through the
  // descriptor and through its key is reported once.
  auto addSetting = [&affected](const std::shared_ptr<ZVCameraSetting>& setting) {
    if (!setting) return;
    const bool known = std::any_of(affected.begin(), affected.end(),
                                   [&](const auto& s) { return s == setting || s->isEqual(*setting); });
    if (!known) affected.push_back(setting);
  };
  if (const auto touched = descriptor_->settingsAffectedByChange(changedKeys, oldValues, newValues)) {
    for (const auto& setting : *touched) addSetting(setting);
  }
  for (const auto& key : changedKeys) addSetting(changedSettingForState(key));

  // Entry i here and in newValidOptions belongs to affected[i], so affected must not change
  // between the two loops.
  std::vector<ZVCameraSetting::Options> oldValidOptions;
  for (const auto& setting : affected) oldValidOptions.push_back(setting->currentlyValidOptions());

  // Merges into a fresh copy and swaps it in whole. Keys the new state lacks survive, and readers
  // that hold the previous snapshot do not see a half-made update.
  auto updated = std::make_shared<platform::Dictionary>(*settings());
  for (const auto& [key, value] : newState) updated->set(key, value);
  storeSettings(std::move(updated));

  std::vector<ZVCameraSetting::Options> newValidOptions;
  for (const auto& setting : affected) newValidOptions.push_back(setting->currentlyValidOptions());

  // The changed keys with their new values. The clock keys are taken out further down, before the
  // status report is built from what remains.
  platform::Dictionary change;
  for (const auto& key : changedKeys) {
    if (const platform::Value* value = newState.find(key)) change.set(platform::Value(key), *value);
  }

  // The order of the dispatch calls from here on is the order in which the delegates hear of the
  // change.
  if (!sameGroups(supportedModeGroups(), oldModeGroups)) dispatchSupportedModeGroupsChange();

  const auto newMode = mode();
  // Two missing objects count as different here, so a camera without a current mode reports mode
  // and mode group with each change it processes.
  const bool modeGroupChanged = !sameObject(oldMode ? oldMode->modeGroup() : nullptr, modeGroup());
  const bool modeChanged = !sameObject(oldMode, newMode);
  if (modeGroupChanged) dispatchModeGroupChange();
  if (modeChanged) dispatchModeChange();
  if (modeGroupChanged || modeChanged) dispatchModeGroupAndModeChange();

  if (change.contains(kZVCameraCustomStatus_PoweredOn)) dispatchPowerStateChange();

  // Clock updates get their own report and are left out of the status report. An update with
  // nothing but the clock therefore sends no status change, yet its keys still appear in the state
  // notice below, which is built from changedKeys.
  const bool clockChanged =
      change.contains(kZVCameraStatus_SetupDateTime) || change.contains(kZVCameraStatus_SystemCurrentTimeMsec);
  if (clockChanged) {
    change.erase(kZVCameraStatus_SetupDateTime);
    change.erase(kZVCameraStatus_SystemCurrentTimeMsec);
    dispatchDateAndTimeChange();
  }
  if (!change.empty()) {
    Keys statusKeys;
    for (const auto& key : change.keys()) statusKeys.push_back(keyText(key));
    dispatchStatusChange(std::move(statusKeys));
  }

  Keys keyPaths;
  std::vector<ZVCameraSetting::Options> oldOptions;
  std::vector<ZVCameraSetting::Options> newOptions;
  // Settings without a key path cannot be named in a report, so they are skipped in all three
  // lists at once to keep the indexes aligned.
  for (size_t i = 0; i < affected.size(); ++i) {
    if (affected[i]->keyPath().empty()) continue;
    keyPaths.push_back(affected[i]->keyPath());
    oldOptions.push_back(oldValidOptions[i]);
    newOptions.push_back(newValidOptions[i]);
  }
  dispatchSettingsChange(std::move(keyPaths), std::move(oldOptions), std::move(newOptions));

  // The two mode keys are not taken from the raw changes but added when the derived mode or group
  // differs. The notice goes out in either case, so its set can be empty, for example when a raw
  // mode key changed but the mode it yields is equal.
  platform::Value::Set noticed;
  for (const auto& key : changedKeys) {
    if (key != kZVCameraStatus_AppModeGroup && key != kZVCameraStatus_AppMode) noticed.insert(platform::Value(key));
  }
  if (modeGroupChanged) noticed.insert(platform::Value(kZVCameraStatus_AppModeGroup));
  if (modeChanged) noticed.insert(platform::Value(kZVCameraStatus_AppMode));
  dispatchStateChangeNotice(std::move(noticed));
}

// ---- Dispatch -------------------------------------------------------------------------------

void ZVCamera::dispatchSupportedModeGroupsChange() {
  // Delegate and value are both read when the block runs, so after several quick changes an
  // earlier report may already carry the latest state. The other mode, power and clock reports
  // work the same way.
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) {
      delegate->cameraDidUpdateSupportedModeGroups(camera, camera->supportedModeGroups());
    }
  });
}

void ZVCamera::dispatchModeGroupChange() {
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraDidUpdateModeGroup(camera, camera->modeGroup());
  });
}

void ZVCamera::dispatchModeChange() {
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraDidUpdateMode(camera, camera->mode());
  });
}

void ZVCamera::dispatchModeGroupAndModeChange() {
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) {
      delegate->cameraDidUpdateModeGroupMode(camera, camera->modeGroup(), camera->mode());
    }
  });
}

void ZVCamera::dispatchPowerStateChange() {
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraDidUpdatePowerState(camera, camera->isOn());
  });
}

void ZVCamera::dispatchDateAndTimeChange() {
  onMain([](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraDidUpdateDateAndTime(camera, camera->currentDateTime());
  });
}

// The keys are fixed when the change is processed, but the delegate is looked up at delivery. The
// notification is posted after the delegate call, and also when there is no delegate.
void ZVCamera::dispatchStatusChange(Keys keys) {
  onMain([keys = std::move(keys)](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraDidUpdateStatus(camera, keys);
    camera->post(kZVCameraStatusChangedNotification, changeUserInfo(keyArray(keys)));
  });
}

// Carries the keys as a set, without order, where the status notification carries an array.
void ZVCamera::dispatchStateChangeNotice(platform::Value::Set keys) {
  onMain([keys = std::move(keys)](const std::shared_ptr<ZVCamera>& camera) {
    camera->post(kZVCameraStateChangedNotification, changeUserInfo(platform::Value(keys)));
  });
}

// The three lists must be equally long, as entry i of each describes the same setting. Options
// going from none to {1, 2} put it in both enabled and changed, while {1, 2} to {1} puts it in
// changed alone.
void ZVCamera::dispatchSettingsChange(Keys keyPaths, std::vector<ZVCameraSetting::Options> oldValidOptions,
                                      std::vector<ZVCameraSetting::Options> newValidOptions) {
  Keys enabled;
  Keys disabled;
  Keys changed;
  for (size_t i = 0; i < keyPaths.size(); ++i) {
    const auto& before = oldValidOptions[i];
    const auto& after = newValidOptions[i];
    if (!before.empty() && after.empty()) disabled.push_back(keyPaths[i]);
    if (before.empty() && !after.empty()) enabled.push_back(keyPaths[i]);
    if (before != after) changed.push_back(keyPaths[i]);
  }
  // Queues one delegate call for a list and nothing for an empty one. The member pointer picks the
  // delegate method, which is looked up on the delegate present at delivery.
  auto report = [this](Keys list, void (ZVCameraSettingDelegate::*operation)(const std::shared_ptr<ZVCamera>&,
                                                                              const ZVCameraSettingDelegate::KeyPaths&)) {
    if (list.empty()) return;
    onMain([list = std::move(list), operation](const std::shared_ptr<ZVCamera>& camera) {
      if (const auto delegate = camera->settingDelegate()) ((*delegate).*operation)(camera, list);
    });
  };
  report(std::move(enabled), &ZVCameraSettingDelegate::cameraDidEnableSettings);
  report(std::move(disabled), &ZVCameraSettingDelegate::cameraDidDisableSettings);
  report(std::move(changed), &ZVCameraSettingDelegate::cameraDidUpdateValidOptionsForSettings);
  // Each named setting is reported here, whether or not its valid options changed. The list is
  // moved away, so this must stay the last use of keyPaths.
  report(std::move(keyPaths), &ZVCameraSettingDelegate::cameraDidUpdateCurrentOptionForSettings);
}
