#pragma once
// The 360° SDK's own resource folder, "OmniraKitResources": beside the installed library, under
// $ZELVO_RESOURCES_DIR when set, or in the source tree of a development build. Found once, then
// registered by identifier. Any thread.

#include <memory>
#include <string_view>

#include "platform/foundation/Bundle.h"

inline constexpr std::string_view kOmniraKitBundleIdentifier = "com.zelvo.OmniraKit";

class OmniraKitBundle {
 public:
  OmniraKitBundle() = delete;
  // None when no candidate folder exists.
  static std::shared_ptr<platform::Bundle> bundle();
};
