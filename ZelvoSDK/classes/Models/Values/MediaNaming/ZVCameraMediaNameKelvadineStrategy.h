#pragma once
// The naming scheme of the dual-lens camera: folders "100GFRNT" and "100GBACK", files ZVFR/ZVBK or
// GF/GB with a chapter (two digits) or group (two letters) before the file number. A back-lens video
// has a thumbnail and its audio beside it. Immutable: any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"

class ZVCameraMediaNameKelvadineStrategy : public ZVCameraMediaNameSchemeStrategy {
 public:
  // The scheme's reading of the entry; none when its folder or name does not follow the scheme.
  static std::shared_ptr<const ZVCameraMediaNameKelvadineStrategy> initWithComponents(const ZVCameraMediaListComponents& components);

  std::optional<std::string> groupItemNameWithIndex(uint64_t index) const override;
};
