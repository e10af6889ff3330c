/*
 * Keeps two directory overrides under one mutex and, while one is unset, works out its default
 * from ZVUtilities at each read.
 */
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"

#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

ZelvoSDKConfiguration& ZelvoSDKConfiguration::sharedInstance() {
  // Allocated and not deleted, so that threads still running while static objects are destroyed at
  // exit can go on using it.
  static ZelvoSDKConfiguration* instance = new ZelvoSDKConfiguration;
  return *instance;
}

std::filesystem::path ZelvoSDKConfiguration::settingsCacheURL() const {
  std::lock_guard lock(mutex_);
  // Only the optional is tested, so an empty path that was set counts as an override.
  if (settingsCacheURL_) return *settingsCacheURL_;
  return ZVUtilities::applicationCachesDirectory() / kZelvoSDKBundleIdentifier / "Settings";
}

void ZelvoSDKConfiguration::setSettingsCacheURL(std::filesystem::path url) {
  std::lock_guard lock(mutex_);
  settingsCacheURL_ = std::move(url);
}

std::filesystem::path ZelvoSDKConfiguration::dataDirectoryURL() const {
  std::lock_guard lock(mutex_);
  if (dataDirectoryURL_) return *dataDirectoryURL_;
  return ZVUtilities::applicationSupportDirectory() / kZelvoSDKBundleIdentifier;
}

void ZelvoSDKConfiguration::setDataDirectoryURL(std::filesystem::path url) {
  std::lock_guard lock(mutex_);
  dataDirectoryURL_ = std::move(url);
}
