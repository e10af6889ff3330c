#pragma once
// A data file as a destination: stitching passes hand each frame's data to its writing
// serializer and render nothing; after each pass the completion delegate, held weakly, hears of
// it. The owner (the data-file exporter) writes the serializer to disk when the generation ends.
// The serializer is used from the writing step's queue, the delegate call from a completion
// thread. The warp-file and nadir-file destinations are its two forms.

#include <memory>

#include "OmniraKit/Renderer/ZVFileDestinationCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "platform/media/Time.h"

template <class Serializer, int64_t Type>
class ZVRendererFileDestination : public ZVRendererDestination {
 public:
  ZVRendererFileDestination(platform::media::Time startingOffset,
                            std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate)
      : ZVRendererDestination(Type),
        writingSerializer_(Serializer::initWithStartingOffest(startingOffset)),
        completionDelegate_(std::move(completionDelegate)) {}

  const std::shared_ptr<Serializer>& writingSerializer() const { return writingSerializer_; }
  void setWritingSerializer(std::shared_ptr<Serializer> serializer) { writingSerializer_ = std::move(serializer); }
  void setCompletionDelegate(std::weak_ptr<ZVFileDestinationCompletionDelegate> delegate) {
    completionDelegate_ = std::move(delegate);
  }
  std::shared_ptr<ZVFileDestinationCompletionDelegate> completionDelegate() const { return completionDelegate_.lock(); }
  bool fileGenerator() const override { return true; }
  // Nothing when the delegate is gone.
  void fileGeneratorFinishPassWithError(const platform::ErrorPtr& error) override {
    if (auto delegate = completionDelegate_.lock()) delegate->doneWithPassWithError(error);
  }

 private:
  std::shared_ptr<Serializer> writingSerializer_;
  std::weak_ptr<ZVFileDestinationCompletionDelegate> completionDelegate_;
};
