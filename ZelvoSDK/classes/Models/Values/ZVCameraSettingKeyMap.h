#pragma once
// The one table that turns the camera's setting identifiers into the SDK's setting key paths:
// the decimal identifiers of descriptions and status replies ("1" to "169", no leading zeros)
// and the two-letter legacy keys under "camera/". Several identifiers give the same key path.
// Lookup is by the exact identifier text: no trimming, case folding or numeric parsing. An
// identifier without an entry has no key path; callers then use the identifier text itself.
// Built once on first use and never changed afterwards; any thread may read it.

#include <functional>
#include <map>
#include <string_view>

class ZVCameraSettingKeyMap {
 public:
  using Table = std::map<std::string_view, std::string_view, std::less<>>;

  // Identifier text -> key path, 193 entries.
  static const Table& settingKeys();
};
