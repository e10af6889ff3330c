#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointChange.h"

#include <algorithm>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

namespace {

bool changedKeysContain(const platform::Value& userInfo, std::string_view key) {
  const platform::Value* changed = userInfo.find(kZVKeyValueChangeNewKey);
  if (!changed) return false;
  if (const auto* set = changed->setPtr()) return set->contains(platform::Value(key));
  if (const auto* array = changed->arrayPtr()) {
    return std::find(array->begin(), array->end(), platform::Value(key)) != array->end();
  }
  return false;
}

}  // namespace

std::vector<ZVCameraAccessPointChange::Change> ZVCameraAccessPointChange::changesIn(
    const platform::Notification& notification, const std::weak_ptr<const ZVCameraAccessPointState>& camera) {
  // Only this camera counts, whatever other cameras report.
  const bool ours =
      notification.object && !camera.owner_before(notification.object) && !notification.object.owner_before(camera);
  if (!ours) return {};
  const auto state = camera.lock();
  if (!state) return {};
  std::vector<Change> changes;
  if (changedKeysContain(notification.userInfo, kZVCameraStatus_WirelessApState)) {
    changes.push_back({"WiFi AP state", state->wifiPowerStatus() != 0});
  }
  if (changedKeysContain(notification.userInfo, kZVCameraStatus_SystemLinuxCoreActive)) {
    changes.push_back({"Linux Core active", state->isLinuxActive()});
  }
  return changes;
}
