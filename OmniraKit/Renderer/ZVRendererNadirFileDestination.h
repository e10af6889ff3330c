/*
 * Binds the generic file destination to the nadir serializer and its destination type. The base
 * class holds the writing serializer, and the accessors here only give it nadir-specific names.
 */
#pragma once
// The nadir data file as a destination (type 3): each stitched frame's 40 nadir samples go to its
// writing ZVNadirSerializer.

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Renderer/ZVRendererFileDestination.h"

class ZVRendererNadirFileDestination
    : public ZVRendererFileDestination<ZVNadirSerializer, ZVRendererDestinationTypeNadirFile> {
 public:
  using ZVRendererFileDestination::ZVRendererFileDestination;
  // The delegate is held weakly, so this destination does not keep it alive.
  static std::shared_ptr<ZVRendererNadirFileDestination> initWithStartingOffest(
      platform::media::Time startingOffset, std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate) {
    return std::make_shared<ZVRendererNadirFileDestination>(startingOffset, std::move(completionDelegate));
  }
  // Overrides the base accessor, so code that knows only the base type reaches the serializer
  // being written.
  std::shared_ptr<ZVNadirSerializer> nadirSerializer() const override { return writingSerializer(); }
  const std::shared_ptr<ZVNadirSerializer>& writingNadirSerializer() const { return writingSerializer(); }
  void setWritingNadirSerializer(std::shared_ptr<ZVNadirSerializer> serializer) {
    setWritingSerializer(std::move(serializer));
  }
};
