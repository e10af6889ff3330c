/*
 * Binds the generic file destination to the warp serializer. The accessors add no state of their
 * own and forward to the writing serializer of the base.
 */
#pragma once
// The warp data file as a destination (type 2): each stitched frame's seam goes to its writing
// ZVWarpSerializer.

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/ZVRendererFileDestination.h"

class ZVRendererWarpFileDestination
    : public ZVRendererFileDestination<ZVWarpSerializer, ZVRendererDestinationTypeWarpFile> {
 public:
  using ZVRendererFileDestination::ZVRendererFileDestination;
  static std::shared_ptr<ZVRendererWarpFileDestination> initWithStartingOffest(
      platform::media::Time startingOffset, std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate) {
    return std::make_shared<ZVRendererWarpFileDestination>(startingOffset, std::move(completionDelegate));
  }
  // Returns a pointer of the caller's own, which keeps the serializer alive even if another is set
  // later; the accessor below hands out a reference instead.
  std::shared_ptr<ZVWarpSerializer> warpSerializer() const override { return writingSerializer(); }
  const std::shared_ptr<ZVWarpSerializer>& writingWarpSerializer() const { return writingSerializer(); }
  void setWritingWarpSerializer(std::shared_ptr<ZVWarpSerializer> serializer) {
    setWritingSerializer(std::move(serializer));
  }
};
