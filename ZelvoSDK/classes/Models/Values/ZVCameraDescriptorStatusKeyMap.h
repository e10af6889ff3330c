#pragma once
// The one table that turns the numeric status ids of the camera (the HTTP control API's status
// reply, BLE status replies and notifications) into the SDK's status keys. Ids are the decimal
// texts without leading zeros; the number 1 is not a key, "1" is. An id without an entry has no
// key: callers keep such a value under its own id text.
// Built once on first use and never changed afterwards; any thread may read it.

#include <functional>
#include <map>
#include <string_view>

class ZVCameraDescriptorStatusKeyMap {
 public:
  using Table = std::map<std::string_view, std::string_view, std::less<>>;

  // Id text -> status key (kZVCameraStatus_ constants), 98 entries.
  static const Table& statusKeys();
};
