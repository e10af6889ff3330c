#pragma once
// The camera's presets as a feature: the preset groups the camera reported, the presets of the
// active group and the active preset, following the camera's status; selects a preset. Tells its
// delegate and posts kZVCameraCurrentPresetsChangeNotification / kZVCameraActivePresetChangeNotification
// (object: the feature) when the list or the active preset changes. Supported when the camera
// advertises the set-preset command. It answers the camera's preset questions (ZVCameraPresetState).
//
// Threads: status changes arrive on the main queue; the mirrored list and preset are guarded by a
// mutex; delegate calls and notifications go to the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePresetDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraPresetState.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetGroup.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

inline constexpr std::string_view kZVCameraActivePresetChangeNotification = "kZVCameraActivePresetChangeNotification";
inline constexpr std::string_view kZVCameraCurrentPresetsChangeNotification =
    "kZVCameraCurrentPresetsChangeNotification";

class ZVCameraFeaturePreset : public ZVCameraFeature,
                              public ZVCameraPresetState,
                              public std::enable_shared_from_this<ZVCameraFeaturePreset> {
 public:
  static constexpr std::string_view kClassName = kZVCameraFeaturePresetClassName;
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  static std::shared_ptr<ZVCameraFeaturePreset> create(const std::shared_ptr<ZVCamera>& camera);
  static void registerFeatureClass();
  ~ZVCameraFeaturePreset() override;

  bool isSupported() const override;

  void setPreset(const ZVCameraPreset& preset, ErrorCompletion completion);
  // The first preset with that identifier in any group, in order.
  std::shared_ptr<const ZVCameraPreset> presetWithIdentifier(uint64_t identifier) const;

  ZVCameraPresetGroup::Presets currentPresets() const;
  std::shared_ptr<const ZVCameraPreset> activePreset() const;
  std::shared_ptr<ZVCameraFeaturePresetDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraFeaturePresetDelegate> delegate);

  // Read from the camera's state at the call.
  ZVCameraPresetGroups supportedPresetGroups() const;
  std::shared_ptr<const ZVCameraPresetGroup> activePresetGroup() const;

  // ZVCameraPresetState
  bool isActivePresetUserDefined() const override;
  bool isActivePresetModified() const override;
  std::vector<ZVCameraCurrentValues::UserDefinedPreset> userDefinedPresets() const override;
  std::optional<std::vector<uint64_t>> supportedPresetGroupIdentifiers() const override;

  void cameraStatusChanged(const platform::Notification& notification);

 private:
  explicit ZVCameraFeaturePreset(const std::shared_ptr<ZVCamera>& camera);

  void start();
  uint64_t stateNumber(std::string_view key) const;
  ZVCameraPresetGroup::Presets computeCurrentPresets() const;
  void updateActivePreset();
  void dispatch(void (ZVCameraFeaturePresetDelegate::*call)(ZVCameraFeaturePreset&), std::string_view notification);

  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraFeaturePresetDelegate> delegate_;  // guarded by mutex_
  ZVCameraPresetGroup::Presets currentPresets_;            // guarded by mutex_
  std::shared_ptr<const ZVCameraPreset> activePreset_;     // guarded by mutex_
  platform::NotificationCenter::Token observer_ = 0;
};
