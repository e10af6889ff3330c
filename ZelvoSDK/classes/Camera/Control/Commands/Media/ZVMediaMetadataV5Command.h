/*
 * Passes command version 1 to the base class, which selects the request type, so callers give only
 * the item.
 */
#pragma once
// A media item's metadata, the "v5info" generation.

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommandBase.h"

class ZVMediaMetadataV5Command : public ZVMediaMetadataCommandBase {
 public:
  explicit ZVMediaMetadataV5Command(ZVCameraMediaPtr media) : ZVMediaMetadataCommandBase(std::move(media), 1) {}

  const ZVCommandDescription& description() const override;
};
