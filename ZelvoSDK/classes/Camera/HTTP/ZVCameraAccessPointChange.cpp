/*
 * Works out access-point availability from one notification: its userInfo only tells which keys
 * changed, while the values are read from the camera's state at that moment.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointChange.h"

#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

std::vector<ZVCameraAccessPointChange::Change> ZVCameraAccessPointChange::changesIn(
    const platform::Notification& notification, const std::weak_ptr<const ZVCameraAccessPointState>& camera) {
  // Only this camera counts, whatever other cameras report.
  const bool ours =
      notification.object && !camera.owner_before(notification.object) && !notification.object.owner_before(camera);
  if (!ours) return {};
  const auto state = camera.lock();
  if (!state) return {};
  std::vector<Change> changes;
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_WirelessApState)) {
    changes.push_back({"WiFi AP state", state->wifiPowerStatus() != 0});
  }
  // Tested independently of the key above, so one notification can yield two entries. A caller
  // that applies them in turn ends with this one.
  if (ZVCameraChangeContainsKey(notification.userInfo, kZVCameraStatus_SystemLinuxCoreActive)) {
    changes.push_back({"Linux Core active", state->isLinuxActive()});
  }
  return changes;
}
