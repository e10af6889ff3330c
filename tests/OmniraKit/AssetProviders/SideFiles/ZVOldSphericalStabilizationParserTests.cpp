/*
 * Checks a parser that turns lines of five comma-separated fields into timestamped quaternions,
 * and the lookup of a sample by media time. Times are given in nanoseconds and become seconds
 * counted from the time of the first line. Lines with another number of fields give no sample.
 * Lookups take a time, an offset and a frame rate, and stay within the samples held.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestFolder.h"

namespace {

using platform::media::Time;

TEST(OldStabilizationParserTest, HeaderLineIsADataLineOfZeros) {
  // The title line has five fields too, so it gives a sample whose unreadable numbers count as 0.
  // It also sets the base time to 0, which leaves the next line at 1.0 s.
  const auto parser = ZVOldSphericalStabilizationParser::initWithText("time,x,y,z,w\n1000000000,0.1,0.2,0.3,0.9\n");
  ASSERT_TRUE(parser);
  const auto& samples = parser->stabilizationArray();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0]->ts(), 0);
  // -0.0f equals 0 in a comparison, so this line cannot show the sign change; the next sample
  // does.
  EXPECT_EQ(samples[0]->quat(), (simd_float4{-0.0f, -0.0f, 0, 0}));
  EXPECT_EQ(samples[1]->ts(), 1.0);
  // x and y change sign.
  EXPECT_EQ(samples[1]->quat(), (simd_float4{-0.1f, -0.2f, 0.3f, 0.9f}));
  EXPECT_EQ(parser->duration(), 1);
}

TEST(OldStabilizationParserTest, BaseTimeIsTheFirstLineWhenItIsData) {
  // The first line sets the base: 5.5e9 - 5e9 ns is 0.5 s and 7e9 - 5e9 is 2 s. The text also
  // mixes both line endings, a blank line and a last line without an ending.
  const auto relative = ZVOldSphericalStabilizationParser::initWithText(
      "5000000000,0,0,0,1\r\n5500000000,0,0,0,1\r\n\n7000000000,0,0,0,1");
  ASSERT_TRUE(relative);
  ASSERT_EQ(relative->stabilizationArray().size(), 3u);
  EXPECT_EQ(relative->stabilizationArray()[0]->ts(), 0);
  EXPECT_EQ(relative->stabilizationArray()[1]->ts(), 0.5);
  EXPECT_EQ(relative->duration(), 2);
  EXPECT_EQ(relative->stabilizationArray()[1]->quat().w, 1.0f);  // the carriage return is not part of it

  // A title with one field gives no sample, yet the base is not taken from the next line instead,
  // so 5e9 ns stays at 5.0 s.
  const auto absolute = ZVOldSphericalStabilizationParser::initWithText("title\n5000000000,0,0,0,1\n");
  ASSERT_TRUE(absolute);
  ASSERT_EQ(absolute->stabilizationArray().size(), 1u);
  EXPECT_EQ(absolute->stabilizationArray()[0]->ts(), 5.0);
}

TEST(OldStabilizationParserTest, UnreadableInput) {
  // The bytes FF FE are not valid UTF-8, and they make the whole text fail although its first line
  // is good.
  EXPECT_FALSE(ZVOldSphericalStabilizationParser::initWithText("1,0,0,0,1\n\xff\xfe"));
  EXPECT_FALSE(ZVOldSphericalStabilizationParser::initWithFilePath("/nonexistent/stab.txt"));
  // Readable text without a usable line is not an error: the parser exists and holds no samples,
  // so callers must check for that themselves.
  const auto empty = ZVOldSphericalStabilizationParser::initWithText("only,four,fields,here\n\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->stabilizationArray().empty());
  platform::testing::TestFolder folder;
  EXPECT_TRUE(ZVOldSphericalStabilizationParser::initWithFilePath(folder.write("s.txt", "0,1,2,3,4\n")));
}

TEST(OldStabilizationParserTest, LookupByFrameIndex) {
  ZVOldSphericalStabilizationParser::Samples samples;
  for (int i = 0; i < 40; ++i)
    samples.push_back(ZVSphericalTimestampedQuaternion::initWithTimestamp(i / 30.0, {0, 0, 0, 1}));
  const auto parser = ZVOldSphericalStabilizationParser::initWithStabilizationArray(samples);
  // The last sample is at 39 / 30 = 1.3 s, but the duration comes in whole seconds.
  EXPECT_EQ(parser->duration(), 1);
  EXPECT_EQ(parser->quaternionForTime(Time::make(1, 1), Time::zero(), 30), samples[30]);
  // Time and offset are added: (0.5 + 0.5) * 30 = 30.
  EXPECT_EQ(parser->quaternionForTime(Time::make(1, 2), Time::make(1, 2), 30), samples[30]);
  // Negative and invalid times both fall back to the first sample, while a frame rate of 0 gives
  // none at all.
  EXPECT_EQ(parser->quaternionForTime(Time::make(-1, 1), Time::zero(), 30), samples[0]);
  EXPECT_EQ(parser->quaternionForTime(Time::invalid(), Time::zero(), 30), samples[0]);
  EXPECT_FALSE(parser->quaternionForTime(Time::make(1, 1), Time::zero(), 0));

  const auto ten = ZVOldSphericalStabilizationParser::initWithStabilizationArray(
      ZVOldSphericalStabilizationParser::Samples(samples.begin(), samples.begin() + 10));
  // Index 30 is past the ten samples and clamps to the last; with no samples there is nothing to
  // clamp to and the result is null.
  EXPECT_EQ(ten->quaternionForTime(Time::make(1, 1), Time::zero(), 30), samples[9]);
  EXPECT_FALSE(ZVOldSphericalStabilizationParser::initWithStabilizationArray({})->quaternionForTime(
      Time::zero(), Time::zero(), 30));
}

}  // namespace
