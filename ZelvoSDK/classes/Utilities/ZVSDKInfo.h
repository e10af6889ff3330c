#pragma once
// The SDK's version: the short version string of its resource bundle. Immutable; any thread.

#include <memory>
#include <optional>
#include <string>

class ZVSDKInfo {
 public:
  static std::shared_ptr<ZVSDKInfo> info();

  // "CFBundleShortVersionString" of the SDK's bundle; empty without a bundle, none when the
  // bundle lacks the key.
  const std::optional<std::string>& version() const { return version_; }

  // Writes "ZelvoSDK version: <version>" to the console (not through the SDK's log). The library
  // does this once when it loads.
  static void writeVersionToConsole();

 private:
  ZVSDKInfo();
  std::optional<std::string> version_;
};
