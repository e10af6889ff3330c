#pragma once
// Notifications the camera posts on the main queue, with the camera as object.

#include <string_view>

#include "platform/foundation/Value.h"

// Status keys changed; the user info holds the array of changed keys under kZVKeyValueChangeNewKey
// (never the clock keys).
inline constexpr std::string_view kZVCameraStatusChangedNotification = "ZVCameraStatusChangedNotification";
// Status or settings changed; the user info holds the set of changed keys under
// kZVKeyValueChangeNewKey, with the clock keys and the mode keys when the mode moved.
inline constexpr std::string_view kZVCameraStateChangedNotification = "ZVCameraStateChangedNotification";
// The camera lost a network it needs and counts as disconnected; the user info holds the error
// under kZVCameraConnectionLostNotificationUserInfoErrorKey (an Error object).
inline constexpr std::string_view kZVCameraConnectionLostNotification = "ZVCameraConnectionLostNotification";
inline constexpr std::string_view kZVCameraConnectionLostNotificationUserInfoErrorKey =
    "kZVCameraConnectionLostNotificationUserInfoErrorKey";
// The key-value "new" key of a change dictionary.
inline constexpr std::string_view kZVKeyValueChangeNewKey = "new";

// Whether a change notification's user info names the key among its changed keys (an array or a
// set under kZVKeyValueChangeNewKey).
inline bool ZVCameraChangeContainsKey(const platform::Value& userInfo, std::string_view key) {
  const platform::Value* keys = userInfo.find(kZVKeyValueChangeNewKey);
  if (!keys) return false;
  const platform::Value wanted(key);
  if (const auto* set = keys->setPtr()) return set->contains(wanted);
  if (const auto* array = keys->arrayPtr()) {
    for (const auto& changed : *array) {
      if (changed == wanted) return true;
    }
  }
  return false;
}
