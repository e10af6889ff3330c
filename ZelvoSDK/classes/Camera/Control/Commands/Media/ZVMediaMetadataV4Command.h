/*
 * Passes command version 0 to the base class, which selects the request type, so callers give only
 * the item.
 */
#pragma once
// A media item's metadata, the "v4info" generation.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommandBase.h"

class ZVMediaMetadataV4Command : public ZVMediaMetadataCommandBase {
 public:
  explicit ZVMediaMetadataV4Command(ZVCameraMediaPtr media) : ZVMediaMetadataCommandBase(std::move(media), 0) {}

  const ZVCommandDescription& description() const override;
};
