#pragma once
// The newer naming scheme for photos: G, the lens letter, a group (two letters) or "__", the file
// number, ".JPG" or ".ZVR". Immutable: any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"

class ZVCameraPhotoMediaNameZVS0059Strategy : public ZVCameraMediaNameSchemeStrategy {
 public:
  // The scheme's reading of the entry; none when its folder or name does not follow the scheme.
  static std::shared_ptr<const ZVCameraPhotoMediaNameZVS0059Strategy> initWithComponents(const ZVCameraMediaListComponents& components);

  std::optional<std::string> groupItemNameWithIndex(uint64_t index) const override;
};
