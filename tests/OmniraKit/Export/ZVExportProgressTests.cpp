// The progress share and frame total clients are told, and the end-of-source decision, as tables.

#include <gtest/gtest.h>

#include "OmniraKit/Export/ZVExportEndOfSource.h"
#include "OmniraKit/Export/ZVExportProgress.h"

namespace {

using platform::media::Time;

// Whole seconds are exact in units of 1/600, so the shares in the table carry no rounding from the
// times.
Time sec(double s) { return Time::makeWithSeconds(s, 600); }

TEST(ZVExportProgress, TheShareStaysBelowOneUntilTheFinishAndTheTotalFollowsIt) {
  struct Case {
    const char* name;
    Time start, latest, duration;
    bool finished;
    double percent;
  };
  // The share is (latest - start) / duration: from 1 s to 2 s of a 2 s export is 0.5. Unfinished
  // runs stop at 0.99, even at 2 / 2, and an invalid time or a negative span gives 0.
  const std::vector<Case> cases = {
      {"before the first frame", Time::invalid(), Time::invalid(), sec(2), false, 0},
      {"half way", sec(1), sec(2), sec(2), false, 0.5},
      {"at the last frame", sec(0), sec(2), sec(2), false, 0.99},
      {"a zero-length export", sec(0), sec(1), sec(0), false, 0.99},
      {"a clock that ran backwards", sec(2), sec(1), sec(2), false, 0},
      {"an unknown length", sec(0), sec(1), Time::invalid(), false, 0},
      {"finished", sec(0), sec(1), sec(2), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ZVExportProgress::percent(c.start, c.latest, c.duration, c.finished), c.percent);
  }
  // The total is the frame count divided by the share: 30 / 0.25 = 120.
  EXPECT_EQ(ZVExportProgress::totalFrames(0.25, 30, 50), 120);
  EXPECT_EQ(ZVExportProgress::totalFrames(0.3, 10, 50), 33);  // truncated
  // With a zero share or no frames yet there is nothing to divide, so the third argument comes
  // back.
  EXPECT_EQ(ZVExportProgress::totalFrames(0, 30, 50), 50);
  EXPECT_EQ(ZVExportProgress::totalFrames(0.5, 0, 50), 50);
  // 1000 / 1e-12 is 1e15, too large for int32_t, so the result is clamped.
  EXPECT_EQ(ZVExportProgress::totalFrames(1e-12, 1000, 50), INT32_MAX);
}

TEST(ZVExportEndOfSource, FinishesFailsOrWaitsForTheHeldFrameByHowManyFramesAreShort) {
  using Outcome = ZVExportEndOfSource::Outcome;
  struct Case {
    const char* name;
    int32_t total, written, shifted;
    bool heldFrameDue;
    Outcome outcome;
    bool heldFrameAsked;
  };
  // A zero `shifted` marks a run without moments, where one missing frame already fails. With
  // moments, 90 - 85 = 5 missing still finishes and 6 does not.
  const std::vector<Case> cases = {
      {"every frame written", 60, 60, 0, false, Outcome::Finish, false},
      {"no moments, short", 60, 59, 0, true, Outcome::FailShortWithoutMoments, false},
      {"no moments, no total", 0, 0, 0, false, Outcome::FailShortWithoutMoments, false},
      {"moments, a held frame due", 90, 80, 30, true, Outcome::WaitForHeldFrame, true},
      {"moments, five short", 90, 85, 30, false, Outcome::Finish, true},
      {"moments, six short", 90, 84, 30, false, Outcome::FailShortOfMoments, true},
      {"moments, no total", 0, 10, 30, false, Outcome::FailShortOfMoments, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    // The callback notes that it was consulted: without moments it must not be, even when a held
    // frame is due.
    const auto outcome = ZVExportEndOfSource::decide(c.total, c.written, c.shifted, [&] {
      asked = true;
      return c.heldFrameDue;
    });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(asked, c.heldFrameAsked);
  }
}

}  // namespace
