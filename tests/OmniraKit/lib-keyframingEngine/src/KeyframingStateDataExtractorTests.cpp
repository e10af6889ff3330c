/*
 * Reads a duration straight from serialized engine state, without setting up an engine from it.
 * One test produces a real blob with KeyframingEngine and compares the extracted duration, and the
 * other feeds in empty, truncated and meaningless bytes.
 */
#include "lib-keyframingEngine/src/KeyframingStateDataExtractor.h"

#include <gtest/gtest.h>

#include <string>

#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/protogen/KeyframingEngineState.pb.h"

using namespace std::chrono_literals;

namespace {

TEST(KeyframingStateDataExtractorTest, DurationIncludesTheMoments) {
  KeyframingEngine engine;
  engine.initWith(0s, 10s);
  // The moment lengthens the result by its second argument: 10 s of timeline plus 2 s gives 12 s,
  // or 12000000 at a scale of 1000000.
  engine.addMoment(3s, 2s);
  std::string blob;
  engine.currentEngineState()->SerializeToString(&blob);
  const auto duration = KeyframingStateDataExtractor::getDurationFromStateData(
      std::span(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()));
  EXPECT_EQ(duration, platform::media::Time::make(12000000, 1000000));
  EXPECT_DOUBLE_EQ(duration.seconds(), 12.0);
}

TEST(KeyframingStateDataExtractorTest, EmptyAndMalformedBlobs) {
  EXPECT_FALSE(KeyframingStateDataExtractor::getDurationFromStateData({}).isValid());
  // End 5 s read, then a field cut short: what was read counts.
  const uint8_t truncated[] = {0x28, 0xC0, 0x96, 0xB1, 0x02, 0x18};
  EXPECT_TRUE(KeyframingStateDataExtractor::getDurationFromStateData(truncated).isValid());
  // Bytes that yield no duration give zero at the microsecond scale, whereas the empty blob above
  // gives an invalid time.
  const uint8_t garbage[] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(KeyframingStateDataExtractor::getDurationFromStateData(garbage), platform::media::Time::make(0, 1000000));
}

}  // namespace
