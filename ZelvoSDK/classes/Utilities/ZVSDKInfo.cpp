/*
 * Builds a new object for each info() call, reading the version value from the framework bundle.
 */
#include "ZelvoSDK/classes/Utilities/ZVSDKInfo.h"

#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"

// Starts as an empty string, so without a bundle the console line is still written; a missing or
// non-string value gives none, and no line.
ZVSDKInfo::ZVSDKInfo() : version_(std::string()) {
  auto bundle = ZVUtilities::frameworkBundle();
  if (!bundle) return;
  const platform::Value* version = bundle->infoValue("CFBundleShortVersionString");
  if (version && version->isString()) {
    version_ = version->string();
  } else {
    version_.reset();
  }
}

std::shared_ptr<ZVSDKInfo> ZVSDKInfo::info() { return std::shared_ptr<ZVSDKInfo>(new ZVSDKInfo()); }

void ZVSDKInfo::writeVersionToConsole() {
  auto sdkInfo = info();
  if (sdkInfo->version()) platform::SystemLog::console("ZelvoSDK version: " + *sdkInfo->version());
}
