/*
 * Creates, removes, moves and resets presets through camera commands. Creation and removal take
 * two steps: the command's answer accepts the request, then the preset feature's state confirms
 * it, by the new preset being active or the removed one being gone from the current list. One
 * request of each kind can be pending, kept with its token under mutex_. Answers, notifications
 * and time-outs meet in finishCreation and finishRemoval, where the first to arrive takes the
 * completion and later ones find nothing to do.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePresetManagement.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVCreatePresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVRemovePresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVResetPresetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVSetPresetOrderCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePreset.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategory.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

constexpr int64_t kFirstUserTitle = 18;  // custom
constexpr int64_t kLastUserTitle = 33;   // looping

// Also stands for a command that came back without a response, not only for a confirmation that
// took longer than kConfirmationTimeout.
platform::ErrorPtr timedOut() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, std::string("Request timed out."));
}

platform::ErrorPtr inProgress(const char* what) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string(what));
}

uint64_t stateNumber(const ZVCamera& camera, std::string_view key) {
  const auto value = camera.valueForSettingsKey(key);
  return value ? value->toUInt64() : 0;
}

}  // namespace

std::shared_ptr<ZVCameraFeaturePresetManagement> ZVCameraFeaturePresetManagement::create(
    const std::shared_ptr<ZVCamera>& camera) {
  auto feature = std::shared_ptr<ZVCameraFeaturePresetManagement>(new ZVCameraFeaturePresetManagement(camera));
  feature->start();
  return feature;
}

void ZVCameraFeaturePresetManagement::registerFeatureClass() {
  ZVCameraFeatureManager::registerFeatureClass(std::string(kClassName), [](const std::shared_ptr<ZVCamera>& camera) {
    return std::static_pointer_cast<ZVCameraFeature>(create(camera));
  });
}

ZVCameraFeaturePresetManagement::ZVCameraFeaturePresetManagement(const std::shared_ptr<ZVCamera>& camera)
    : ZVCameraFeature(camera) {}

ZVCameraFeaturePresetManagement::~ZVCameraFeaturePresetManagement() {
  for (const auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Listens to the preset feature instead of the camera's status, so its list and active preset are
// already updated when the handlers here read them. Without a preset feature nothing is observed.
void ZVCameraFeaturePresetManagement::start() {
  const auto presets = presetFeature();
  if (!presets) return;
  std::weak_ptr<ZVCameraFeaturePresetManagement> weak = shared_from_this();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Registered for this one object, so the preset features of other cameras do not reach it. The
  // callbacks hold this feature weakly; a strong pointer would keep it alive, and its destructor
  // would never remove the observers.
  observers_.push_back(center.addObserver(std::string(kZVCameraActivePresetChangeNotification), presets,
                                          [weak](const platform::Notification&) {
                                            if (const auto self = weak.lock()) self->cameraActivePresetChanged();
                                          }));
  observers_.push_back(center.addObserver(std::string(kZVCameraCurrentPresetsChangeNotification), presets,
                                          [weak](const platform::Notification&) {
                                            if (const auto self = weak.lock()) self->cameraCurrentPresetsChanged();
                                          }));
}

std::shared_ptr<ZVCameraFeaturePreset> ZVCameraFeaturePresetManagement::presetFeature() const {
  const auto owner = camera();
  // Looked up at each use and not kept, so it can be missing at any call; the callers check for
  // null.
  return owner ? owner->featureByClass<ZVCameraFeaturePreset>() : nullptr;
}

bool ZVCameraFeaturePresetManagement::isSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_CreatePreset) &&
         owner->isCommandSupported(kZVCameraCommand_SetPresetOrder) &&
         owner->isCommandSupported(kZVCameraCommand_RemovePreset) &&
         owner->isCommandSupported(kZVCameraCommand_ResetPreset);
}

bool ZVCameraFeaturePresetManagement::canAddPreset() const {
  const auto presets = presetFeature();
  const auto group = presets ? presets->activePresetGroup() : nullptr;
  // The active group decides, so the answer can differ from group to group; with no active group
  // nothing can be added.
  return group && group->canAddPreset();
}

std::vector<int64_t> ZVCameraFeaturePresetManagement::supportedPresetTitleIdentifiers() {
  std::vector<int64_t> identifiers;
  // Both ends are included, which gives 33 - 18 + 1 = 16 identifiers. The icons use the same
  // numbers.
  for (int64_t title = kFirstUserTitle; title <= kLastUserTitle; ++title) identifiers.push_back(title);
  return identifiers;
}

std::vector<int64_t> ZVCameraFeaturePresetManagement::supportedPresetIcons() {
  return supportedPresetTitleIdentifiers();
}

uint64_t ZVCameraFeaturePresetManagement::presetIdentifierAdded() const {
  std::lock_guard lock(mutex_);
  return presetIdentifierAdded_;
}

uint64_t ZVCameraFeaturePresetManagement::presetIdentifierRemoved() const {
  std::lock_guard lock(mutex_);
  return presetIdentifierRemoved_;
}

// Call with mutex_ held. Creations and removals draw from one counter, so a token names a single
// request of either kind.
uint64_t ZVCameraFeaturePresetManagement::nextToken() { return ++lastToken_; }

// ---- Creation -------------------------------------------------------------------------------

void ZVCameraFeaturePresetManagement::createPresetWithTitleId(int64_t titleId, int64_t icon,
                                                              CreateCompletion completion) {
  const auto owner = camera();
  if (!owner) return;
  uint64_t token = 0;
  {
    std::lock_guard lock(mutex_);
    // creation_ has room for one request, so a second is refused and the first goes on
    // undisturbed.
    if (creation_) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelDebug, "Create preset request already in progress..");
      if (completion) completion(nullptr, {}, inProgress("Create preset request already in progress.."));
      return;
    }
  }
  if (!canAddPreset()) {
    const auto presets = presetFeature();
    // The fixed text has 75 characters and the count at most 20 digits, so the message fits with
    // its terminator.
    char message[128];
    std::snprintf(message, sizeof message,
                  "Can't add preset. Max number of preset reached!. Current number of presets %lu",
                  static_cast<unsigned long>(presets ? presets->currentPresets().size() : 0));
    ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelDebug, "%s", message);
    if (completion)
      completion(nullptr, {}, ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::string(message)));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    token = nextToken();
    creation_ = PendingCreation{token, std::move(completion)};
    // Until the camera answers, presetIdentifierAdded_ still names the preset of an earlier
    // creation. The cleared flag makes cameraActivePresetChanged ignore changes until then, so the
    // old identifier cannot complete the new request.
    creationAccepted_ = false;
  }
  auto command =
      std::make_shared<ZVCreatePresetCommand>(stateNumber(*owner, kZVCameraStatus_AppActivePresetsGroup),
                                              stateNumber(*owner, kZVCameraStatus_AppCurrentMode), icon, titleId);
  std::weak_ptr<ZVCameraFeaturePresetManagement> weak = shared_from_this();
  owner->processCommand(command, [weak, token](ZVCommandResponsePtr response) {
    const auto self = weak.lock();
    if (!self) return;
    if (!response || response->error()) {
      self->finishCreation(token, nullptr, response ? response->error() : timedOut());
      return;
    }
    self->creationAccepted(token, response->data().toUInt64());
  });
}

void ZVCameraFeaturePresetManagement::creationAccepted(uint64_t token, uint64_t identifier) {
  {
    std::lock_guard lock(mutex_);
    if (!creation_ || creation_->token != token) return;
    presetIdentifierAdded_ = identifier;
    creationAccepted_ = true;
  }
  // The camera may have made the new preset active before its answer came.
  const auto presets = presetFeature();
  // The notification of such an early change found creationAccepted_ false and was ignored, and no
  // other need follow. For example, the camera activates preset 40 and then answers 40: only this
  // check completes the request before the time-out.
  const auto active = presets ? presets->activePreset() : nullptr;
  if (active && active->identifier() == identifier) {
    finishCreation(token, active, nullptr);
    return;
  }
  std::weak_ptr<ZVCameraFeaturePresetManagement> weak = shared_from_this();
  // Not cancelled when the creation ends sooner; the token makes a late time-out harmless. With
  // request 3 finished and request 4 pending, the time-out of 3 does not match and returns.
  platform::DispatchQueue::main()->asyncAfter(kConfirmationTimeout, [weak, token] {
    if (const auto self = weak.lock()) self->finishCreation(token, nullptr, timedOut());
  });
}

// Taking the completion and emptying the slot under one lock is what limits it to a single call.
// The completion runs after the lock is released, so it may start another creation. An empty token
// matches whichever request is pending.
void ZVCameraFeaturePresetManagement::finishCreation(std::optional<uint64_t> token,
                                                     std::shared_ptr<const ZVCameraPreset> preset,
                                                     platform::ErrorPtr error) {
  CreateCompletion completion;
  {
    std::lock_guard lock(mutex_);
    if (!creation_ || (token && creation_->token != *token)) return;
    completion = std::move(creation_->completion);
    creation_.reset();
  }
  if (!completion) return;
  DisplayGroups groups;
  const auto owner = camera();
  // Display groups are fetched only for a preset that was made; a failed creation completes with
  // none.
  if (preset && owner) {
    groups = owner->descriptor()->settingsDisplayGroupsByCategory(kZVCameraSettingsDisplayGroupCategory_PresetCreation);
  }
  completion(std::move(preset), std::move(groups), std::move(error));
}

void ZVCameraFeaturePresetManagement::cameraActivePresetChanged() {
  std::optional<uint64_t> token;
  uint64_t identifier = 0;
  {
    std::lock_guard lock(mutex_);
    // Another preset can become active while the new one is awaited, so the identifier is compared
    // below. On a mismatch the creation stays pending until its own preset turns active or the
    // time runs out.
    if (!creation_ || !creationAccepted_) return;
    token = creation_->token;
    identifier = presetIdentifierAdded_;
  }
  const auto presets = presetFeature();
  const auto active = presets ? presets->activePreset() : nullptr;
  if (active && active->identifier() == identifier) finishCreation(token, active, nullptr);
}

// ---- Removal --------------------------------------------------------------------------------

void ZVCameraFeaturePresetManagement::removePreset(const ZVCameraPreset& preset, ErrorCompletion completion) {
  const auto owner = camera();
  if (!owner) return;
  uint64_t token = 0;
  {
    std::lock_guard lock(mutex_);
    // Test and claim share one lock, so two callers cannot both become the pending removal.
    if (removal_) {
      if (completion) completion(inProgress("Remove preset request already in progress.."));
      return;
    }
    token = nextToken();
    removal_ = PendingRemoval{token, std::move(completion)};
    // presetIdentifierRemoved_ may still name an earlier preset, so list changes are ignored until
    // the camera has accepted this removal and set it.
    removalAccepted_ = false;
  }
  // Copied now, because the answer comes later, when the caller's preset may no longer exist.
  const uint64_t identifier = preset.identifier();
  std::weak_ptr<ZVCameraFeaturePresetManagement> weak = shared_from_this();
  owner->processCommand(std::make_shared<ZVRemovePresetCommand>(identifier),
                        [weak, token, identifier](ZVCommandResponsePtr response) {
                          const auto self = weak.lock();
                          if (!self) return;
                          if (!response || response->error()) {
                            self->finishRemoval(token, response ? response->error() : timedOut());
                            return;
                          }
                          self->removalAccepted(token, identifier);
                        });
}

// Acceptance does not call the completion. From here a changed list without the preset ends the
// removal, or the time-out does so with an error.
void ZVCameraFeaturePresetManagement::removalAccepted(uint64_t token, uint64_t identifier) {
  {
    std::lock_guard lock(mutex_);
    if (!removal_ || removal_->token != token) return;
    presetIdentifierRemoved_ = identifier;
    removalAccepted_ = true;
  }
  std::weak_ptr<ZVCameraFeaturePresetManagement> weak = shared_from_this();
  platform::DispatchQueue::main()->asyncAfter(kConfirmationTimeout, [weak, token] {
    if (const auto self = weak.lock()) self->finishRemoval(token, timedOut());
  });
}

// Follows the same pattern as finishCreation: a token that does not match changes nothing, and the
// completion runs without the lock, so it may request the next removal.
void ZVCameraFeaturePresetManagement::finishRemoval(std::optional<uint64_t> token, platform::ErrorPtr error) {
  ErrorCompletion completion;
  {
    std::lock_guard lock(mutex_);
    if (!removal_ || (token && removal_->token != *token)) return;
    completion = std::move(removal_->completion);
    removal_.reset();
  }
  if (completion) completion(std::move(error));
}

void ZVCameraFeaturePresetManagement::cameraCurrentPresetsChanged() {
  std::optional<uint64_t> token;
  uint64_t identifier = 0;
  {
    std::lock_guard lock(mutex_);
    if (!removal_ || !removalAccepted_) return;
    token = removal_->token;
    identifier = presetIdentifierRemoved_;
  }
  const auto presets = presetFeature();
  const auto current = presets ? presets->currentPresets() : ZVCameraPresetGroup::Presets{};
  // A changed list that still holds the identifier leaves the removal pending. After removing 7,
  // the list 5, 7, 9 keeps it waiting, and 5, 9 completes it without an error.
  const bool listed = std::any_of(current.begin(), current.end(),
                                  [&](const auto& preset) { return preset && preset->identifier() == identifier; });
  if (!listed) finishRemoval(token, nullptr);
}

// ---- Order and restore ----------------------------------------------------------------------

void ZVCameraFeaturePresetManagement::movePreset(const ZVCameraPreset& preset, uint64_t newPosition,
                                                 ErrorCompletion completion) {
  const auto owner = camera();
  if (!owner) return;
  // The command's answer is the result here, so no slot or token is kept and several moves may be
  // under way at once.
  owner->processCommand(std::make_shared<ZVSetPresetOrderCommand>(preset.identifier(), newPosition),
                        [completion](ZVCommandResponsePtr response) {
                          if (completion) completion(response ? response->error() : nullptr);
                        });
}

void ZVCameraFeaturePresetManagement::restorePreset(const ZVCameraPreset& preset, ErrorCompletion completion) {
  const auto owner = camera();
  if (!owner) return;
  // Ends with the answer, as movePreset does. The restored content reaches the preset feature when
  // the camera reports its preset data again.
  owner->processCommand(std::make_shared<ZVResetPresetCommand>(preset.identifier()),
                        [completion](ZVCommandResponsePtr response) {
                          if (completion) completion(response ? response->error() : nullptr);
                        });
}
