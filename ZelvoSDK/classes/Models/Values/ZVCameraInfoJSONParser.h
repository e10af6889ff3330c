#pragma once
// Reads the camera info of a camera description document: its "info" object. The description
// parser asks for the info parser of the document's schema; this one serves them all, and a
// parser for another schema derives from it. Stateless; any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "platform/foundation/Value.h"

class ZVCameraInfoJSONParser {
 public:
  virtual ~ZVCameraInfoJSONParser() = default;

  // infoWithProperties of the document's "info"; a missing or non-object "info" gives an info of
  // defaults.
  virtual std::shared_ptr<ZVCameraInfo> infoWithJSONObject(const platform::Value& document) const;
};
