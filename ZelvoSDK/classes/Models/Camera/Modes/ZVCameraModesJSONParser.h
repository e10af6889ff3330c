#pragma once
// Reads the modes of a camera description of the flat numbering (schema 5 and later): the
// "modes" array, one mode per entry, by its "id" and "display_name", without groups. A parser
// for another kind of document derives from it. Stateless; any thread.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "platform/foundation/Value.h"

class ZVCameraModesJSONParser {
 public:
  virtual ~ZVCameraModesJSONParser() = default;

  // In document order.
  virtual std::vector<std::shared_ptr<ZVCameraMode>> modesWithJSONObject(const platform::Value& document) const;
};
