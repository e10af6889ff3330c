#pragma once
// Creates, reorders, removes and restores the user's presets. The camera's answer to a creation
// or removal only says it took the request: the feature reports it done when the camera's
// reported presets show it (the new preset active, the removed one gone from the active group),
// or fails it with SDK error 3 "Request timed out." 10 seconds (on the clock) after the camera
// took it. Each request holds a token of its own, so the timer of an earlier request never ends a
// later one; a creation whose preset is already active when the camera's answer arrives is done
// at once. One creation and one removal may wait at a time: another of the same kind completes
// at once with SDK error 8 and sends nothing. Supported when the camera advertises the create,
// order, remove and reset preset commands.
//
// Threads: the preset feature's notifications, the command responses and the timers arrive on
// the main queue; the pending requests are guarded by a mutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPreset.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCameraFeaturePreset;

class ZVCameraFeaturePresetManagement : public ZVCameraFeature,
                                        public std::enable_shared_from_this<ZVCameraFeaturePresetManagement> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeaturePresetManagement";
  static constexpr double kConfirmationTimeout = 10;

  using DisplayGroups = std::vector<std::shared_ptr<ZVCameraSettingsDisplayGroup>>;
  using CreateCompletion = std::function<void(std::shared_ptr<const ZVCameraPreset> preset, DisplayGroups displayGroups,
                                              platform::ErrorPtr error)>;
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  static std::shared_ptr<ZVCameraFeaturePresetManagement> create(const std::shared_ptr<ZVCamera>& camera);
  static void registerFeatureClass();
  ~ZVCameraFeaturePresetManagement() override;

  bool isSupported() const override;

  // The active preset group takes another user preset.
  bool canAddPreset() const;
  // Custom, air, bike … looping: 18 to 33, as title identifiers and as icons.
  static std::vector<int64_t> supportedPresetTitleIdentifiers();
  static std::vector<int64_t> supportedPresetIcons();

  void createPresetWithTitleId(int64_t titleId, int64_t icon, CreateCompletion completion);
  void movePreset(const ZVCameraPreset& preset, uint64_t newPosition, ErrorCompletion completion);
  void removePreset(const ZVCameraPreset& preset, ErrorCompletion completion);
  void restorePreset(const ZVCameraPreset& preset, ErrorCompletion completion);

  uint64_t presetIdentifierAdded() const;
  uint64_t presetIdentifierRemoved() const;

  void cameraActivePresetChanged();
  void cameraCurrentPresetsChanged();

 private:
  struct PendingCreation {
    uint64_t token;
    CreateCompletion completion;
  };
  struct PendingRemoval {
    uint64_t token;
    ErrorCompletion completion;
  };

  explicit ZVCameraFeaturePresetManagement(const std::shared_ptr<ZVCamera>& camera);

  void start();
  std::shared_ptr<ZVCameraFeaturePreset> presetFeature() const;
  uint64_t nextToken();
  void creationAccepted(uint64_t token, uint64_t identifier);
  void removalAccepted(uint64_t token, uint64_t identifier);
  void finishCreation(std::optional<uint64_t> token, std::shared_ptr<const ZVCameraPreset> preset,
                      platform::ErrorPtr error);
  void finishRemoval(std::optional<uint64_t> token, platform::ErrorPtr error);

  mutable std::mutex mutex_;
  uint64_t lastToken_ = 0;                   // guarded by mutex_
  uint64_t presetIdentifierAdded_ = 0;       // guarded by mutex_
  uint64_t presetIdentifierRemoved_ = 0;     // guarded by mutex_
  std::optional<PendingCreation> creation_;  // guarded by mutex_
  std::optional<PendingRemoval> removal_;    // guarded by mutex_
  bool creationAccepted_ = false;            // guarded by mutex_: the camera took the pending creation
  bool removalAccepted_ = false;             // guarded by mutex_
  std::vector<platform::NotificationCenter::Token> observers_;
};
