#pragma once
// The process-wide settings of the camera SDK. Any thread may read and write them.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

class ZelvoSDKConfiguration {
 public:
  static ZelvoSDKConfiguration& sharedInstance();

  // Where the settings JSON downloaded from cameras is cached, across runs: until set, "Settings"
  // in the SDK's folder of the user's cache directory ($XDG_CACHE_HOME/com.zelvo.ZelvoSDK/Settings).
  std::filesystem::path settingsCacheURL() const;
  void setSettingsCacheURL(std::filesystem::path url);

  // The SDK's own data that must outlive caches (the certificates pinned for cameras' secure
  // endpoints): until set, the SDK's folder of the user's data directory
  // ($XDG_DATA_HOME/com.zelvo.ZelvoSDK). Made private to the user (0700) when first written.
  std::filesystem::path dataDirectoryURL() const;
  void setDataDirectoryURL(std::filesystem::path url);

  // Whether the camera descriptor lists the preset-management display group.
  bool shouldIncludePresetManagementDisplayGroup() const { return includePresetManagementDisplayGroup_.load(); }
  void setShouldIncludePresetManagementDisplayGroup(bool value) { includePresetManagementDisplayGroup_.store(value); }

  // Offered to clients; nothing in the SDK reads it.
  bool shouldEnableMetalVideoRender() const { return enableMetalVideoRender_.load(); }
  void setShouldEnableMetalVideoRender(bool value) { enableMetalVideoRender_.store(value); }

 private:
  ZelvoSDKConfiguration() = default;

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> settingsCacheURL_;
  std::optional<std::filesystem::path> dataDirectoryURL_;
  std::atomic<bool> includePresetManagementDisplayGroup_{false};
  std::atomic<bool> enableMetalVideoRender_{false};
};
