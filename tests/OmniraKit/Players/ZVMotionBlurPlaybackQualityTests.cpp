// The level a player view renders at while keyframed motion blur plays.
#include "OmniraKit/Players/ZVMotionBlurPlaybackQuality.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVMotionBlurPlaybackQuality, BlurDropsHighLevelsAndKeepsTheClientsOtherwise) {
  struct Case {
    uint64_t requested, defaultLevel;
    bool on;
    uint64_t blurQuality, expected;
  };
  const Case cases[] = {
      {4, 4, true, 1, 1},   // the drop
      {2, 3, true, 2, 1},
      {4, 0, true, 1, 0},   // media whose default is the lowest level go to it
      {1, 4, true, 1, 1},   // already low
      {0, 4, true, 1, 0},
      {4, 4, true, 0, 4},   // quality 0 renders no blur
      {4, 4, false, 1, 4},  // off: the client's level, not the default
      {3, 4, false, 1, 3},
      {1, 4, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "requested " << c.requested << " default " << c.defaultLevel << " on " << c.on
                                    << " blur quality " << c.blurQuality);
    EXPECT_EQ(ZVMotionBlurPlaybackQuality::levelInForce(c.requested, c.defaultLevel, c.on, c.blurQuality), c.expected);
  }
}

}  // namespace
