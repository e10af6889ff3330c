// The composition instruction's three forms and what each leaves zero.

#include "OmniraKit/Renderer/ZVCustomVideoCompositionInstruction.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::media::Time;
using platform::media::TimeRange;

// Starts at 30/600 = 0.05 s and lasts 1200/600 = 2 s, so it ends at 2.05 s. Neither part is zero,
// which tells a form that dropped the range from one that kept it.
const TimeRange kRange = TimeRange::make(Time::make(30, 600), Time::make(1200, 600));

TEST(ZVCustomVideoCompositionInstruction, EachFormSetsOnlyItsOwnFields) {
  const auto device = platform::gpu::Device::createSystemDefault();
  const auto track = ZVCustomVideoCompositionInstruction::initWithTrackID(7, device);
  EXPECT_EQ(track->trackID(), 7);
  EXPECT_EQ(track->device(), device);
  EXPECT_EQ(track->passthroughTrackID(), 0);
  EXPECT_TRUE(track->requiredSourceTrackIDs().empty());
  EXPECT_EQ(track->timeRange().start, Time{});
  EXPECT_EQ(track->timeRange().duration, Time{});
  EXPECT_FALSE(track->containsTweening());
  EXPECT_FALSE(track->enablePostProcessing());

  const auto passThrough = ZVCustomVideoCompositionInstruction::initPassThroughTrackID(3, kRange);
  EXPECT_EQ(passThrough->passthroughTrackID(), 3);
  EXPECT_EQ(passThrough->timeRange().start, kRange.start);
  EXPECT_EQ(passThrough->timeRange().duration, kRange.duration);
  EXPECT_TRUE(passThrough->requiredSourceTrackIDs().empty());
  EXPECT_FALSE(passThrough->containsTweening());
  EXPECT_FALSE(passThrough->enablePostProcessing());
  EXPECT_EQ(passThrough->trackID(), 0);
  EXPECT_FALSE(passThrough->device());

  // The IDs are given in descending order, so a list that was sorted on the way in would not
  // compare equal.
  const auto transition = ZVCustomVideoCompositionInstruction::initTransitionWithSourceTrackIDs({4, 2}, kRange);
  EXPECT_EQ(transition->requiredSourceTrackIDs(), (std::vector<platform::media::TrackID>{4, 2}));
  EXPECT_EQ(transition->passthroughTrackID(), 0);
  EXPECT_TRUE(transition->containsTweening());
  EXPECT_FALSE(transition->enablePostProcessing());
  EXPECT_EQ(transition->timeRange().end(), kRange.end());
}

TEST(ZVCustomVideoCompositionInstruction, TrackAndDeviceAreSafeToChangeFromAnotherThread) {
  const auto instruction = ZVCustomVideoCompositionInstruction::initWithTrackID(1, nullptr);
  const auto device = platform::gpu::Device::createSystemDefault();
  // Track ID and device are set by separate calls, so a reader may see them from different rounds;
  // the loop below therefore checks each value alone.
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      instruction->setTrackID(i);
      instruction->setDevice(i % 2 ? device : nullptr);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Held in a local because the writer may swap the device between two calls, and both halves of
    // the check must see the same one.
    const auto d = instruction->device();
    EXPECT_TRUE(!d || d == device);
    EXPECT_GE(instruction->trackID(), 0);
  }
  // After the join the last round is settled: i = 199 is odd, so the device is set rather than
  // null.
  writer.join();
  EXPECT_EQ(instruction->trackID(), 199);
  EXPECT_EQ(instruction->device(), device);
}

}  // namespace
