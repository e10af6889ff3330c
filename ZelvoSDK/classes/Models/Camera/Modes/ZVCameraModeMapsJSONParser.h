#pragma once
// Reads the mode maps of a camera description before schema 5: one map per entry of
// "camera_mode_map", in document order. A parser for another kind of document derives from it.
// Stateless; any thread.

#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMap.h"
#include "platform/foundation/Value.h"

class ZVCameraModeMapsJSONParser {
 public:
  virtual ~ZVCameraModeMapsJSONParser() = default;

  // Always a list; empty when the document has none.
  virtual std::vector<ZVCameraModeMap> modeMapsWithJSONObject(const platform::Value& document) const;
};
