#pragma once
// Notifications the camera posts on the main queue, with the camera as object.

#include <string_view>

// Status keys changed; the user info holds the set of changed keys under kZVKeyValueChangeNewKey.
inline constexpr std::string_view kZVCameraStatusChangedNotification = "ZVCameraStatusChangedNotification";
// The key-value "new" key of a change dictionary.
inline constexpr std::string_view kZVKeyValueChangeNewKey = "new";
