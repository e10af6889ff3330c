#pragma once
// The classic naming scheme: folders "100ZELVO", files ZELVnnnn (a single photo or video), ZVccnnnn
// (chapter cc of a video) and Ggggnnnn (member nnnn of photo group ggg). Videos have a thumbnail
// and, when listed with one, a low-resolution proxy. Immutable: any thread.

#include <memory>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"

class ZVCameraMediaNameStandardStrategy : public ZVCameraMediaNameSchemeStrategy {
 public:
  // The scheme's reading of the entry; none when its folder or name does not follow the scheme.
  static std::shared_ptr<const ZVCameraMediaNameStandardStrategy> initWithComponents(const ZVCameraMediaListComponents& components);

  std::optional<std::string> groupItemNameWithIndex(uint64_t index) const override;
};
