#pragma once
// The desktop workspace in the manner of NSWorkspace: its notification centre (sleep and wake)
// and URL opening through a replaceable opener (xdg-open unless a test installs another).
// Main thread only, except openURL, which any thread may call.

#include <memory>
#include <mutex>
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
  bool openURL(const std::string& url);

 private:
  NotificationCenter center_;
  std::mutex mutex_;
  std::shared_ptr<URLOpener> opener_;
};

}  // namespace platform
