#pragma once
// Reads what a camera's status-change notification means for its access point, for the two
// Wi-Fi pollers of the HTTP control API (command sender and status updater). Stateless; any
// thread (it reads the camera on the posting thread).

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCameraAccessPointChange {
 public:
  struct Change {
    const char* what;  // "WiFi AP state" or "Linux Core active", for the log line
    bool apAvailable;
  };

  ZVCameraAccessPointChange() = delete;

  // The access-point availability after each change the notification reports, in this order:
  // the access point's power (status/wireless/ap_state), then the application core
  // (status/system/linux_core_active). Nothing when the notification comes from any object
  // other than `camera` (compared by identity), when the camera is gone, or when neither key
  // changed.
  static std::vector<Change> changesIn(const platform::Notification& notification,
                                       const std::weak_ptr<const ZVCameraAccessPointState>& camera);
};
