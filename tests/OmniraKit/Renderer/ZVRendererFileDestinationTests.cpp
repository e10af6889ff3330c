/*
 * Checks the warp and nadir file destinations against one shared set of expectations. Each is
 * built from a starting offset and a completion delegate, exposes a serializer in write mode at
 * that offset, and forwards the result of each finished pass to its delegate. A second test covers
 * a delegate that has been released and then replaced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OmniraKit/Renderer/ZVRendererNadirFileDestination.h"
#include "OmniraKit/Renderer/ZVRendererWarpFileDestination.h"

namespace {

// Keeps the reported errors in order of arrival; a successful pass is stored as a null entry.
struct Delegate : ZVFileDestinationCompletionDelegate {
  std::vector<platform::ErrorPtr> passes;
  void doneWithPassWithError(const platform::ErrorPtr& error) override { passes.push_back(error); }
};

// Needs a destination created with offset 3/600 and a delegate that has heard nothing yet, since
// the count of passes must be exactly two. A failed ASSERT leaves this helper but not the calling
// test.
template <class Destination>
void expectFileDestination(int64_t type, const std::shared_ptr<Destination>& destination,
                           const std::shared_ptr<Delegate>& delegate) {
  EXPECT_EQ(destination->type(), type);
  EXPECT_TRUE(destination->fileGenerator());
  ASSERT_TRUE(destination->writingSerializer());
  EXPECT_FALSE(destination->writingSerializer()->readMode()) << "a writer";
  EXPECT_EQ(destination->writingSerializer()->startingOffset(), platform::media::Time::make(3, 600));
  auto failure = platform::Error::make("test", 7);
  destination->fileGeneratorFinishPassWithError(nullptr);
  destination->fileGeneratorFinishPassWithError(failure);
  ASSERT_EQ(delegate->passes.size(), 2u);
  EXPECT_EQ(delegate->passes[0], nullptr);
  EXPECT_EQ(delegate->passes[1], failure);
}

}  // namespace

TEST(ZVRendererFileDestination, WarpAndNadirFilesWriteTheirOwnSerializerAndReportEachPass) {
  auto warpDelegate = std::make_shared<Delegate>();
  auto warp = ZVRendererWarpFileDestination::initWithStartingOffest(platform::media::Time::make(3, 600), warpDelegate);
  expectFileDestination(ZVRendererDestinationTypeWarpFile, warp, warpDelegate);
  // The typed accessor and the general one must return the same object, not two serializers for
  // one file.
  EXPECT_EQ(warp->warpSerializer(), warp->writingSerializer());

  auto nadirDelegate = std::make_shared<Delegate>();
  auto nadir = ZVRendererNadirFileDestination::initWithStartingOffest(platform::media::Time::make(3, 600), nadirDelegate);
  expectFileDestination(ZVRendererDestinationTypeNadirFile, nadir, nadirDelegate);
  EXPECT_EQ(nadir->nadirSerializer(), nadir->writingSerializer());
  EXPECT_EQ(nadir->nadirSerializer()->sampleCount(), 40u);
}

TEST(ZVRendererFileDestination, AGoneDelegateHearsNothing) {
  auto delegate = std::make_shared<Delegate>();
  auto destination = ZVRendererNadirFileDestination::initWithStartingOffest(platform::media::Time::zero(), delegate);
  // The test gives up its own reference here, so the delegate lives on only if the destination
  // owns it.
  delegate.reset();
  destination->fileGeneratorFinishPassWithError(platform::Error::make("test", 1));  // no crash, nobody to call
  auto replacement = std::make_shared<Delegate>();
  destination->setCompletionDelegate(replacement);
  destination->fileGeneratorFinishPassWithError(nullptr);
  // The replacement hears one pass: the failure reported before it was set is not replayed.
  EXPECT_EQ(replacement->passes.size(), 1u);
}
