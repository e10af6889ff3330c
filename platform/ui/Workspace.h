#pragma once
// The desktop workspace in the manner of NSWorkspace: its notification centre (sleep and wake)
// and URL opening through a replaceable opener (xdg-open unless a test installs another).
// Main thread only, except openURL, which any thread may call.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/URLOpener.h"

namespace platform {

inline constexpr std::string_view kWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr std::string_view kWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

class Workspace {
 public:
  static Workspace& shared();

  NotificationCenter& notificationCenter() { return center_; }
  void setURLOpener(std::shared_ptr<URLOpener> opener);
  // Opens `url` with the desktop's handler. A system-settings pane of the platform the program
  // was first written for has no such handler here: nothing is opened and the answer is false.
  bool openURL(const std::string& url);

  // Whether `url` names such a settings pane, and what stands in its place on this system: for the
  // security pane, where camera access is granted, what the video devices' groups and
  // permissions ask of the user. None for any other URL.
  static bool isSettingsPaneURL(std::string_view url);
  static std::optional<std::string> settingsPaneAnswer(std::string_view url);

 private:
  NotificationCenter center_;
  std::mutex mutex_;
  std::shared_ptr<URLOpener> opener_;
};

}  // namespace platform
