#pragma once
// Reads the mode groups of a camera description. Which parser runs follows the document's schema:
// ZVCameraModeGroupsJSONParserV1 before schema 5, ZVCameraModeGroupsJSONParserV2 from it on.
// Parsers keep no state; any thread.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "platform/foundation/Value.h"

class ZVCameraModeGroupsJSONParser {
 public:
  using Modes = std::vector<std::shared_ptr<ZVCameraMode>>;
  using ModeGroups = std::vector<std::shared_ptr<ZVCameraModeGroup>>;

  virtual ~ZVCameraModeGroupsJSONParser() = default;

  // The groups in document order. `modes` are the document's modes where the numbering has a
  // list of its own (the flat one); parsers that build modes inside their groups ignore it.
  virtual ModeGroups modeGroupsWithJSONObject(const platform::Value& document, const Modes* modes) const = 0;
};
