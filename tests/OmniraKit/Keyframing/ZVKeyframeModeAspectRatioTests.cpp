// The keyframe-mode aspect numbers and the keyframing pairs they stand for, both ways.
#include "OmniraKit/Keyframing/ZVKeyframeModeAspectRatio.h"

#include <gtest/gtest.h>

namespace {

using M = ZVKeyframeModeAspectRatio;

TEST(ZVKeyframeModeAspectRatio, EachNumberHasItsPairAndOthersAre16By9) {
  struct Case {
    uint64_t number;
    KeyframingAspectRatio pair;
  };
  // 7 and 99 are outside the table and give horizontal 16:9.
  const Case cases[] = {{0, {3, false}}, {1, {3, true}}, {2, {2, false}}, {3, {2, true}}, {4, {1, false}},
                        {5, {5, false}}, {6, {5, true}}, {7, {3, false}}, {99, {3, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(M::playerAspectRatioFromKeyframeModeAspectRatio(c.number), c.pair);
    // The way back is checked only up to 6: the fallback pair {3, false} belongs to number 0, so 7
    // and 99 cannot return to themselves.
    if (c.number <= 6) EXPECT_EQ(M::keyframeModeAspectRatioFromPlayerAspectRatio(c.pair), c.number);
  }
}

TEST(ZVKeyframeModeAspectRatio, PairsOutsideTheTableFindTheirShape) {
  struct Case {
    KeyframingAspectRatio pair;
    uint64_t number;
  };
  // A square ignores the vertical flag. Codes 4 and 6 keep their orientation and share the numbers
  // of codes 3 and 5, while 0 and 9 end at number 0, even when 0 is marked vertical.
  const Case cases[] = {{{1, true}, 4},  {{4, false}, 0}, {{4, true}, 1},  {{6, false}, 5},
                        {{6, true}, 6},  {{0, true}, 0},  {{9, false}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pair.aspectRatio << (c.pair.vertical ? " vertical" : ""));
    EXPECT_EQ(M::keyframeModeAspectRatioFromPlayerAspectRatio(c.pair), c.number);
  }
}

}  // namespace
