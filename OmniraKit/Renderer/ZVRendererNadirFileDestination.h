#pragma once
// A destination that renders nothing: each stitching pass writes its nadir data into the writing
// serializer made at creation, and the completion delegate (held weakly) hears of every pass.
#include <memory>
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Renderer/ZVFileDestinationCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"

class ZVRendererNadirFileDestination : public ZVRendererDestination {
 public:
  ZVRendererNadirFileDestination(platform::media::Time startingOffset,
                              std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate)
      : ZVRendererDestination(3),
        writingNadirSerializer_(ZVNadirSerializer::initWithStartingOffest(startingOffset)),
        completionDelegate_(std::move(completionDelegate)) {}

  std::shared_ptr<ZVNadirSerializer> nadirSerializer() const override { return writingNadirSerializer_; }
  bool fileGenerator() const override { return true; }
  void fileGeneratorFinishPassWithError(const platform::ErrorPtr& error) override {
    if (const auto delegate = completionDelegate_.lock()) delegate->doneWithPassWithError(error);
  }

  const std::shared_ptr<ZVNadirSerializer>& writingNadirSerializer() const { return writingNadirSerializer_; }
  void setWritingNadirSerializer(std::shared_ptr<ZVNadirSerializer> serializer) {
    writingNadirSerializer_ = std::move(serializer);
  }
  std::shared_ptr<ZVFileDestinationCompletionDelegate> completionDelegate() const { return completionDelegate_.lock(); }
  void setCompletionDelegate(std::weak_ptr<ZVFileDestinationCompletionDelegate> delegate) {
    completionDelegate_ = std::move(delegate);
  }

 private:
  std::shared_ptr<ZVNadirSerializer> writingNadirSerializer_;
  std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate_;
};
