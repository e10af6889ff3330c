#pragma once
// The storyboard "Main": the window controllers "Preview", "Media" and "Preferences", and the
// segue "playvideosegue" from the media grid to the playback scene. Main thread only.

#include <memory>
#include <string_view>

#include "app/AppEnvironment.h"
#include "platform/ui/Storyboard.h"

inline constexpr std::string_view kMainStoryboardName = "Main";
inline constexpr std::string_view kPreviewControllerIdentifier = "Preview";
inline constexpr std::string_view kMediaControllerIdentifier = "Media";
inline constexpr std::string_view kPreferencesControllerIdentifier = "Preferences";

class MainStoryboard {
 public:
  // Makes the storyboard for `environment` and registers it as "Main".
  static std::shared_ptr<platform::Storyboard> registerFor(const AppEnvironment& environment);
};
