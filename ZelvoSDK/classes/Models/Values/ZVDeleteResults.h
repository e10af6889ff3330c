#pragma once
// The outcome of one item of an array delete that did not go: the item, and the last error its
// delete met, or none when the camera accepted the delete but still lists the item. An immutable
// value: any thread.

#include <memory>
#include <utility>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "platform/foundation/Error.h"

class ZVDeleteResults {
 public:
  ZVDeleteResults(platform::ErrorPtr error, ZVCameraMediaPtr media) : media_(std::move(media)), error_(std::move(error)) {}

  const ZVCameraMediaPtr& media() const { return media_; }
  const platform::ErrorPtr& error() const { return error_; }

 private:
  ZVCameraMediaPtr media_;
  platform::ErrorPtr error_;
};

using ZVDeleteResultsPtr = std::shared_ptr<const ZVDeleteResults>;
