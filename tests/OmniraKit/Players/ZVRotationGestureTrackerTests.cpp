// A rotation gesture's cumulative angle turned into the camera's increments.
#include "OmniraKit/Players/ZVRotationGestureTracker.h"

#include <gtest/gtest.h>

namespace {

using State = platform::GestureRecognizerState;

TEST(ZVRotationGestureTracker, ChangedStepsGiveTheTurnSinceTheLastOne) {
  ZVRotationGestureTracker tracker;
  // The start of a gesture only sets the base and gives no turn.
  EXPECT_EQ(tracker.step(State::Began, 0), std::nullopt);
  struct Step {
    double cumulative, increment;
  };
  // Each increment is the new cumulative angle less the one before: 0.25 - 0.1 = 0.15, and turning
  // back from 0.3 to 0.2 gives -0.1.
  for (const Step& s : {Step{0.1, 0.1}, Step{0.25, 0.15}, Step{0.3, 0.05}, Step{0.2, -0.1}}) {
    const auto delta = tracker.step(State::Changed, s.cumulative);
    ASSERT_TRUE(delta);
    EXPECT_NEAR(*delta, s.increment, 1e-12);
    // The tracker keeps the angle with its sign reversed.
    EXPECT_DOUBLE_EQ(tracker.lastRotation(), -s.cumulative);
  }
}

TEST(ZVRotationGestureTracker, EveryStartOrEndCountsAgainFromZero) {
  for (State end : {State::Began, State::Ended, State::Cancelled}) {
    ZVRotationGestureTracker tracker;
    tracker.step(State::Changed, 0.4);
    EXPECT_EQ(tracker.step(end, 0.4), std::nullopt);
    EXPECT_DOUBLE_EQ(tracker.lastRotation(), 0);
    // Measured from zero this is 0.1; measured from the forgotten 0.4 it would be -0.3.
    EXPECT_DOUBLE_EQ(*tracker.step(State::Changed, 0.1), 0.1);
  }
  // A failed or possible state neither turns nor forgets.
  ZVRotationGestureTracker tracker;
  tracker.step(State::Changed, 0.4);
  EXPECT_EQ(tracker.step(State::Failed, 0.9), std::nullopt);
  EXPECT_EQ(tracker.step(State::Possible, 0.9), std::nullopt);
  // The 0.9 passed with both states is dropped, so the next change still counts from 0.4.
  EXPECT_DOUBLE_EQ(tracker.lastRotation(), -0.4);
}

}  // namespace
