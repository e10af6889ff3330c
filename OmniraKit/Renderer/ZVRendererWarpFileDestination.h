#pragma once
// A destination that renders nothing: each stitching pass writes its warp data into the writing
// serializer made at creation, and the completion delegate (held weakly) hears of every pass.
#include <memory>
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/ZVFileDestinationCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"

class ZVRendererWarpFileDestination : public ZVRendererDestination {
 public:
  ZVRendererWarpFileDestination(platform::media::Time startingOffset,
                              std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate)
      : ZVRendererDestination(2),
        writingWarpSerializer_(ZVWarpSerializer::initWithStartingOffest(startingOffset)),
        completionDelegate_(std::move(completionDelegate)) {}

  std::shared_ptr<ZVWarpSerializer> warpSerializer() const override { return writingWarpSerializer_; }
  bool fileGenerator() const override { return true; }
  void fileGeneratorFinishPassWithError(const platform::ErrorPtr& error) override {
    if (const auto delegate = completionDelegate_.lock()) delegate->doneWithPassWithError(error);
  }

  const std::shared_ptr<ZVWarpSerializer>& writingWarpSerializer() const { return writingWarpSerializer_; }
  void setWritingWarpSerializer(std::shared_ptr<ZVWarpSerializer> serializer) {
    writingWarpSerializer_ = std::move(serializer);
  }
  std::shared_ptr<ZVFileDestinationCompletionDelegate> completionDelegate() const { return completionDelegate_.lock(); }
  void setCompletionDelegate(std::weak_ptr<ZVFileDestinationCompletionDelegate> delegate) {
    completionDelegate_ = std::move(delegate);
  }

 private:
  std::shared_ptr<ZVWarpSerializer> writingWarpSerializer_;
  std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate_;
};
